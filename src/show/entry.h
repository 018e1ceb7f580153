// The show's entry: the window size from the command line and its echo, the
// archive, and the framework started with the show's actions and key handler.
// A message error while the framework starts is reported here and nowhere else.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/opengl/base.h"

namespace show {

using WindowSize = std::pair<int, int>;

// The argument read as a pair: "(" width "," height ")", blanks between tokens,
// integers in decimal, 0x or 0o form with an optional minus sign, any number
// of redundant parentheses around the pair and around each integer. Anything
// else raises "Prelude.read: no parse".
WindowSize readWindowSize(const std::string& argument);

// A size only when there is exactly one argument (program name excluded).
std::optional<WindowSize> windowSizeArgument(const std::vector<std::string>& arguments);

// "Nothing", or "Just (w,h)".
std::string showWindowSize(const std::optional<WindowSize>& size);

const std::string& windowTitle();

void keyboard(const framework::opengl::base::Key& key, framework::opengl::base::KeyState state,
              const framework::opengl::base::Modifiers& modifiers);

// Escape (press and release alike) asks the framework to end the show.
void escHandler(const framework::opengl::base::Key& key);

// The program's entry; returns the exit status when the framework's loop returns.
int main(int argc, char** argv);

}  // namespace show
