// Filled in by its own issue.
int main() { return 0; }
