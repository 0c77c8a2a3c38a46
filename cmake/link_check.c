/* Links a plain C program against the library through its public header only. */
#include <stdio.h>
#include "EKRCamera2.h"

int main(void)
{
    printf("%s\n", EKRGetSDKVersion());
    return 0;
}
