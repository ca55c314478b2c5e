#include "main/main.hpp"

int main(int argc, char** argv) { return zuno::ZUNO(std::vector<std::string>(argv + 1, argv + argc)); }
