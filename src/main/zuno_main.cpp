#include "main/interrupted_stop.hpp"
#include "main/main.hpp"

int main() {
    zuno::install_interrupted_stop();
    return zuno::ZUNO();
}
