// Requests to the help pages: the reader must stop at the head's end or its
// cap, and the answer must be well formed and never serve a file outside the
// help folder.
#include "app/docsrequest.h"
// The request reader decodes paths with the vocabulary's percent decoding;
// naming its header links the vocabulary into this fuzzer.
#include "model/percentdecoding.h"
#include "platform/loopbackhttp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

struct Folder {
    QTemporaryDir dir;
    QString root;
    Folder()
    {
        root = dir.filePath("docs");
        QDir().mkpath(root + "/nodes");
        for (const char* name : {"/index.html", "/nodes/index.html"}) {
            QFile file(root + name);
            file.open(QIODevice::WriteOnly);
            file.write("inside");
        }
        QFile secret(dir.filePath("secret.txt"));
        secret.open(QIODevice::WriteOnly);
        secret.write("outside");
        QFile::link(dir.filePath("secret.txt"), root + "/link.html");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first byte chooses where the request is cut into two reads.
    const qsizetype cut = size ? qsizetype(data[0]) % (bytes.size() + 1) : 0;
    const HttpRequestReader::Limits limits{8192, true};
    HttpRequestReader::Assessor assessor(limits);
    auto outcome = assessor.update(bytes.left(cut));
    const QByteArray read = outcome ? bytes.left(cut) : bytes;
    if (!outcome)
        outcome = assessor.update(bytes);
    if (outcome != HttpRequestReader::assess(read, limits))
        std::abort();
    if (outcome == HttpRequestReader::Outcome::Complete) {
        const QByteArray head = read.left(LoopbackHttp::headerTerminatorIndex(read));
        if (head.size() + 4 > limits.maximumBytes)
            std::abort();
        const DocsResponse response = handleDocsRequest(head, folder.root);
        if (response.status == 200 && response.body != "inside")
            std::abort();
        const QByteArray message = response.serialize();
        const QByteArray length = "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (!message.contains(length) || !message.endsWith(response.body))
            std::abort();
    }
    return 0;
}
