#include "products/tavo/tavo.h"

int main(int argc, char* argv[]) {
    return tavo::run(argc, argv);
}
