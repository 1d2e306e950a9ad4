// Compiling and linking the OpenGL ES 3 programs of the backend, its skinning and its shadows.
#pragma once

#include <GLES3/gl3.h>

#include <string>

namespace hc {

// Returns the shader, or 0 with `problem` naming what failed (the driver's log included).
GLuint compileShader(GLenum kind, const char* source, std::string& problem);

// Returns the linked program, or 0 with `problem` set; nothing is left allocated on failure.
GLuint linkProgram(const char* vertexSource, const char* fragmentSource, std::string& problem);

}  // namespace hc
