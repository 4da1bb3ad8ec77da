// A tiny run-time module for the module loader's tests.

extern "C" {

__attribute__((visibility("default"))) int versionMajor()
{
    return 7;
}

__attribute__((visibility("default"))) int moduleCounter = 42;

}
