// The start-up floor: a program that does no work, built and linked like the
// baselines, so the table shows what every process pays before its first edit.
// It takes one block from the C++ runtime's operator new, as every replay does,
// so that the runtime is loaded (or linked in) as theirs is; a call of the
// function itself, unlike a new-expression, may not be left out.
#include <new>

int main() {
    void* block = ::operator new(1);
    ::operator delete(block);
}
