// The show's start-up: the twelve images, the program table, and the three
// private textures (screen copy, spare, noise) that the frames read.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

#include "framework/opengl/shaders.h"
#include "util/cell.h"

namespace show {

const std::vector<std::string>& textureFiles();
const framework::opengl::shaders::ProgramTable& shaderPrograms();

// The vertex and the fragment shader names the program table needs, in
// program-name order, each name once (first occurrence kept).
std::vector<std::string> vertexShaderNames();
std::vector<std::string> fragmentShaderNames();

// Filled once by demoInit; reads wait until then.
util::Cell<GLuint>& screenTexture();
util::Cell<GLuint>& spareTarget();
util::Cell<GLuint>& noiseTexture();

// Starts reading and decoding the twelve images on other threads; needs the
// open archive. prepareGraphics uploads them, or decodes them itself when
// this was never called.
void startImageDecoding();

void startup();
void demoInit();

// The part of demoInit between opening the music and starting it: textures,
// the three private textures, vertical sync, shaders and programs.
void prepareGraphics();

}  // namespace show
