#include "main/main.hpp"

int main() { return zuno::ZUNO(); }
