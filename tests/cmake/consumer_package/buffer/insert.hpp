// The consumer's own header of that name: the library must never reach it.
#error "a header of the consumer stood in for the library's <chunkreplay/buffer/insert.hpp>"
