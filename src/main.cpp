#include "lib/run.h"

int main() {
  vc::lib::run();
  return 0;
}
