/*
 * Prints one fixed line and exits with 0, reading no input.
 */
#include <cstdio>

int main() {
  std::puts("diffraction: the prompts come in a later version.");
  return 0;
}
