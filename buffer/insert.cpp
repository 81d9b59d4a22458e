#include "buffer/insert.hpp"
