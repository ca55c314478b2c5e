#include "main/interrupted_stop.hpp"
#include "main/main.hpp"

int main(int argc, char** argv) {
    zuno::install_interrupted_stop();
    return zuno::ZUNO(std::vector<std::string>(argv + 1, argv + argc));
}
