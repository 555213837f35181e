// dx61x: every module operation from the command line.
#include <iostream>

#include "Commands.h"

int main(int argc, char** argv) {
    return dx::cli::Main(argc, argv, std::cout, std::cerr);
}
