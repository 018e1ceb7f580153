/*
 * Reads shader sources by name from the packed file store, under Shaders/ with .vsh or .fsh
 * appended. It collects them keyed by the bare name and hands them to compileShaders. The
 * single-kind loaders pass an empty collection for the other kind.
 */
#include "framework/opengl/shader_files.h"

#include <cstdint>

#include "files/packed.h"
#include "framework/opengl/shaders.h"

namespace framework::opengl::shader_files {

namespace {

shaders::ShaderSources readSources(const std::vector<std::string>& names,
                                   std::string (*fileName)(const std::string&)) {
    shaders::ShaderSources sources;
    for (const std::string& name : names) sources[name] = readShaderFile(fileName(name));
    return sources;
}

}  // namespace

std::string vertexShaderFileName(const std::string& name) {
    return name + ".vsh";
}

std::string fragmentShaderFileName(const std::string& name) {
    return name + ".fsh";
}

std::string readShaderFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = files::packed::readPackedFile("Shaders/" + path);
    // The bytes go into the string unchanged, with no text decoding.
    return std::string(bytes.begin(), bytes.end());
}

void loadShaders(const std::vector<std::string>& vertexNames, const std::vector<std::string>& fragmentNames) {
    // Every file of both kinds is read before anything is compiled.
    const shaders::ShaderSources vertex = readSources(vertexNames, vertexShaderFileName);
    const shaders::ShaderSources fragment = readSources(fragmentNames, fragmentShaderFileName);
    shaders::compileShaders(vertex, fragment);
}

void loadVertexShaders(const std::vector<std::string>& names) {
    shaders::compileShaders(readSources(names, vertexShaderFileName), {});
}

void loadFragmentShaders(const std::vector<std::string>& names) {
    shaders::compileShaders({}, readSources(names, fragmentShaderFileName));
}

}  // namespace framework::opengl::shader_files
