/* The smallest process start to compare a command-line tool with: a static "hello". */
#include <stdio.h>

int main(void) {
    puts("hello");
    return 0;
}
