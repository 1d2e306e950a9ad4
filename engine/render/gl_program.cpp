/*
 * Turns GLSL source text into GL objects and hands the driver's message back through `problem`
 * when a step fails. linkProgram runs compileShader for both stages, so a caller tests one result
 * against 0 and reads one string, whichever step went wrong.
 */
#include "engine/render/gl_program.h"

namespace hc {

GLuint compileShader(GLenum kind, const char* source, std::string& problem) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // A longer log is cut to 1023 characters plus its terminator.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    problem = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader does not compile: " + log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint linkProgram(const char* vertexSource, const char* fragmentSource, std::string& problem) {
  GLuint v = compileShader(GL_VERTEX_SHADER, vertexSource, problem);
  if (!v) return 0;
  GLuint f = compileShader(GL_FRAGMENT_SHADER, fragmentSource, problem);
  if (!f) {
    glDeleteShader(v);
    // The vertex shader already exists at this point, so it is released before giving up.
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  // Attached shaders live on with the program; deleting them here only drops our names.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    problem = std::string("shaders do not link: ") + log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace hc
