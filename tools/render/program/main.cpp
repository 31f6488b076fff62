/*
 * Passes the arguments to tools::render::Main and returns its status.
 */
#include "renderer.h"

int main(int argc, char** argv) {
  return tools::render::Main(argc, argv);
}
