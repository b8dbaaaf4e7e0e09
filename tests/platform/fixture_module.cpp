// A small module that the module-loading tests load beside the test program.
extern "C" int FixtureAdd(int a, int b) {
  return a + b;
}
