// The token maker; its program follows.
int main() { return 1; }
