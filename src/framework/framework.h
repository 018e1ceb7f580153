// The rendering framework as the show imports it: window and frame loop,
// textures, shader sources and programs, projections. No operations of its own.
#pragma once

#include "framework/opengl/base.h"
#include "framework/opengl/projection.h"
#include "framework/opengl/shader_files.h"
#include "framework/opengl/shaders.h"
#include "framework/opengl/texturing.h"
