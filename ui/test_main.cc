// Test entry for the window tests: Tcl's encodings are set up before any interpreter exists.
#include <gtest/gtest.h>
#include <tcl.h>

int main(int argc, char** argv) {
  Tcl_FindExecutable(argv[0]);
  Tcl_SetSystemEncoding(nullptr, "utf-8");
  testing::InitGoogleTest(&argc, argv);
  int status = RUN_ALL_TESTS();
  Tcl_Finalize();  // every interpreter is gone by now
  return status;
}
