// The structure check of safetensors files: crafted files of each damaged shape.

#include "Speech/SafetensorsValidator.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
QByteArray le64(quint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
// A file with the given header and `data` bytes after it.
QByteArray safetensors(const QByteArray& header, qsizetype data)
{
    return le64(quint64(header.size())) + header + QByteArray(data, '\x01');
}
}

TEST(SafetensorsValidator, DamagedFilesAreNamedExactly)
{
    using K = SafetensorsValidator::ValidationError::Kind;
    const QByteArray tensor = R"({"embedding":{"dtype":"F32","shape":[2,2],"data_offsets":[0,16]}})";
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<K> kind; // none: the file passes
        QString description;
    };
    const QList<Case> cases = {
        {"empty file", {}, K::tooSmall, "file is only 0 bytes"},
        {"eight bytes", le64(4), K::tooSmall, "file is only 8 bytes"},
        {"header length 0", le64(0) + QByteArray(10, 'x'), K::badHeaderLength, "implausible header length 0"},
        {"header length 1e8", le64(100000000) + QByteArray(10, 'x'), K::badHeaderLength, "implausible header length 100000000"},
        {"header longer than the file", le64(50) + QByteArray("{}"), K::badHeaderLength, "implausible header length 50"},
        {"array header", safetensors("[1,2]", 0), K::headerNotJSON, "header is not valid JSON"},
        {"not JSON", safetensors("{oops", 4), K::headerNotJSON, "header is not valid JSON"},
        {"empty object", safetensors("{}", 4), K::noTensors, "header describes no tensors"},
        {"only metadata", safetensors(R"({"__metadata__":{"format":"pt"}})", 4), K::noTensors, "header describes no tensors"},
        {"three offsets are no tensor", safetensors(R"({"a":{"data_offsets":[0,4,8]}})", 8), K::noTensors, "header describes no tensors"},
        {"string offsets are no tensor", safetensors(R"({"a":{"data_offsets":["0","4"]}})", 8), K::noTensors, "header describes no tensors"},
        {"data area cut short", safetensors(tensor, 10), K::truncated,
         QString("file is truncated (needs %1 bytes, has %2)").arg(8 + tensor.size() + 16).arg(8 + tensor.size() + 10)},
        {"complete", safetensors(tensor, 16), std::nullopt, {}},
        {"extra bytes after the data", safetensors(tensor, 40), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const QString path = TestSupport::homeFolder() + "/voice.safetensors";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const auto result = SafetensorsValidator::validate(path);
        if (!c.kind) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().description().toStdString();
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, *c.kind) << c.name;
        EXPECT_EQ(result.error().description(), c.description) << c.name;
    }
    EXPECT_EQ(SafetensorsValidator::validate(TestSupport::homeFolder() + "/missing.safetensors").error().kind, K::unreadable);
}
