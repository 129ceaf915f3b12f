// Does nothing for two minutes: a process that tests can start under any file name and see ended.
#include <windows.h>

int main() {
    Sleep(120000);
    return 0;
}
