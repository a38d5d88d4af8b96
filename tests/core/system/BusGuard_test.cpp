/*
 * Maps three pages of a file, shortens the file to one, and checks that BusGuard::run reports a
 * read past the new end as false.
 */
#include "TempTree.h"
#include "core/system/BusGuard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

TEST(BusGuard, AReadPastAShortenedFileFailsInsteadOfEndingTheProcess)
{
    TempTree tree;
    const QString path = tree.file("shrinking", QByteArray(3 * 4096, 'x'));
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // volatile keeps the compiler from dropping or reusing the reads under test.
    auto *map = static_cast<const volatile char *>(mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
    ASSERT_NE(map, MAP_FAILED);
    char seen = 0;
    EXPECT_TRUE(BusGuard::run([&] { seen = map[2 * 4096]; }));
    EXPECT_EQ(seen, 'x');

    // Touching a mapped page wholly past the end of its file raises SIGBUS. Byte 100 is in the
    // page that remains, byte 8197 in the third.
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    EXPECT_TRUE(BusGuard::run([&] { seen = map[100]; })) << "what is left stays readable";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(BusGuard::run([&] { seen = map[2 * 4096 + 5]; })) << "and the guard holds again after a fault";
    munmap(const_cast<char *>(map), 3 * 4096);
    ::close(fd);
}
