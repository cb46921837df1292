/* Preloaded into a program under test, makes it see a file system that refuses locks (an NFS
 * mount without its lock service): flock and fcntl record locks on files below the folder that
 * PLENVO_REFUSE_LOCKS_BELOW names fail with the errno PLENVO_REFUSE_LOCKS_ERRNO gives (ENOLCK by
 * default). Everything else passes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static char below[PATH_MAX];
static size_t belowLength;
static int refusal = ENOLCK;
static pthread_once_t once = PTHREAD_ONCE_INIT;

static void readSettings(void)
{
    const char *folder = getenv("PLENVO_REFUSE_LOCKS_BELOW");
    if (folder && *folder && realpath(folder, below))
        belowLength = strlen(below);
    const char *number = getenv("PLENVO_REFUSE_LOCKS_ERRNO");
    if (number && atoi(number) > 0)
        refusal = atoi(number);
}

static int refused(int fd)
{
    pthread_once(&once, readSettings);
    if (belowLength == 0)
        return 0;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return 0;
    target[n] = '\0';
    return strncmp(target, below, belowLength) == 0 && (target[belowLength] == '/' || target[belowLength] == '\0');
}

int flock(int fd, int operation)
{
    static int (*real)(int, int);
    if (!real)
        real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    if ((operation & (LOCK_SH | LOCK_EX)) && refused(fd)) {
        errno = refusal;
        return -1;
    }
    return real(fd, operation);
}

static int isLockRequest(int cmd)
{
    switch (cmd) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
#ifdef F_OFD_SETLK
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK:
#endif
        return 1;
    default: return 0;
    }
}

static int forward(const char *name, int fd, int cmd, void *arg)
{
    int (*real)(int, int, ...) = (int (*)(int, int, ...))dlsym(RTLD_NEXT, name);
    if (!real)
        real = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl");
    if (isLockRequest(cmd) && refused(fd)) {
        errno = refusal;
        return -1;
    }
    return real(fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    return forward("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    return forward("fcntl64", fd, cmd, arg);
}
