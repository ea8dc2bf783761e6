// Host of the test programs' precompiled header (tests/CMakeLists.txt): the
// header is made for this program and taken by every test program.
int main() { return 0; }
