#include "buffer/delete.hpp"
