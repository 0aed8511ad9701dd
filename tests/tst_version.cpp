// The program file's version record and the application's own version.
#include "startup.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <elf.h>

#include <cstring>

namespace {

// The bytes of a named section of an ELF64 file; null when the file or the section is missing.
QByteArray elfSection(const QString &path, const char *name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray image = file.readAll();
    // Comparing the size with what is left after the offset avoids offset + size, which could
    // wrap. With offset 10 and a size of 2^64 - 5 the sum would be 5 and seem to fit. The
    // subtraction cannot wrap because the offset is tested first.
    auto fits = [&image](quint64 offset, quint64 size) {
        return offset <= quint64(image.size()) && size <= quint64(image.size()) - offset;
    };
    if (!fits(0, sizeof(Elf64_Ehdr)) || std::memcmp(image.constData(), ELFMAG, SELFMAG) != 0
        || image[EI_CLASS] != ELFCLASS64)
        return {};
    Elf64_Ehdr header;
    // Copied out because the byte buffer need not be aligned for the struct.
    std::memcpy(&header, image.constData(), sizeof header);
    // section() steps by sizeof(Elf64_Shdr), so the file's entry size must be the same. The whole
    // table is checked here once; the index test also rejects a file with no sections.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, quint64(header.e_shnum) * sizeof(Elf64_Shdr))
        || header.e_shstrndx >= header.e_shnum)
        return {};
    // Does no check of its own: the index must be below e_shnum, which holds for both uses.
    auto section = [&](int index) {
        Elf64_Shdr s;
        std::memcpy(&s, image.constData() + header.e_shoff + quint64(index) * sizeof(Elf64_Shdr), sizeof s);
        return s;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    if (!fits(names.sh_offset, names.sh_size))
        return {};
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr s = section(i);
        if (s.sh_name >= names.sh_size)
            continue;
        const char *sectionName = image.constData() + names.sh_offset + s.sh_name;
        // The comparison is limited to the bytes left in the name table. A NOBITS section takes no
        // space in the file, so it has no bytes to return.
        if (qstrncmp(sectionName, name, uint(names.sh_size - s.sh_name)) == 0 && s.sh_type != SHT_NOBITS
            && fits(s.sh_offset, s.sh_size))
            return image.mid(qsizetype(s.sh_offset), qsizetype(s.sh_size));
    }
    return {};
}

} // namespace

class tst_version : public QObject
{
    Q_OBJECT
private slots:
    void programFileCarriesTheVersionRecord();
    void applicationVersion();
};

void tst_version::programFileCarriesTheVersionRecord()
{
    const QString program = QStringLiteral(BRELO_BUILD_DIR "/shell/brelo-money");
    QVERIFY2(QFile::exists(program), qPrintable(program));
    QByteArray record = elfSection(program, ".brelo_version");
    QVERIFY2(!record.isNull(), "no .brelo_version section in the program file");
    // The entries are NUL-terminated texts; there are exactly these two.
    while (record.endsWith('\0'))
        record.chop(1);
    const QList<QByteArray> entries = record.split('\0');
    QCOMPARE(entries, (QList<QByteArray>{"FileVersion=1.0.1.1", "ProductVersion=1.0.0.0"}));
}

void tst_version::applicationVersion()
{
    brelo::setUpApplication(*qApp);
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.1.1"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Brelo Money"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Brelo Money"));
    // The menu entry's name, which Wayland compositors match the windows' app id against.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.brelomoney.BreloMoney"));
}

QTEST_MAIN(tst_version)
#include "tst_version.moc"
