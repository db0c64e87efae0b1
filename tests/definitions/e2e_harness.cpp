// The end-to-end harness of tests/e2e, built into this test program too.
#include "../e2e/harness.cpp"
