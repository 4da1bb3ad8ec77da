#include "KvVersion.h"

#include <cstdio>

int main(int, char**)
{
    std::printf("%s %s\n", KV_APP_NAME, KV_APP_VERSION);
    return 0;
}
