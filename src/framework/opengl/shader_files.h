// Shader sources from the data archive: entry names below "Shaders/", reading
// a source byte for character, and loading named vertex and fragment shaders
// (every source read first, then all compiled and registered).
#pragma once

#include <string>
#include <vector>

namespace framework::opengl::shader_files {

std::string vertexShaderFileName(const std::string& name);    // name + ".vsh"
std::string fragmentShaderFileName(const std::string& name);  // name + ".fsh"

// The whole archive entry "Shaders/" + path, one character per byte.
std::string readShaderFile(const std::string& path);

// Reads the sources in list order (vertex list first), then compiles them;
// a name listed twice keeps its later source.
void loadShaders(const std::vector<std::string>& vertexNames, const std::vector<std::string>& fragmentNames);
void loadVertexShaders(const std::vector<std::string>& names);
void loadFragmentShaders(const std::vector<std::string>& names);

}  // namespace framework::opengl::shader_files
