// Game traffic generator for tests, demos and benchmarks.
int main() { return 0; }
