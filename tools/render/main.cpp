/*
 * Hands the command line to render::Main and returns its status.
 */
#include "renderer.h"

int main(int argc, char** argv) {
  return render::Main(argc, argv);
}
