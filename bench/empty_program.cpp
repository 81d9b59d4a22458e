// The start-up floor: a program that does nothing, built and linked like the
// baselines, so the table shows what every process pays before its first edit.
int main() {}
