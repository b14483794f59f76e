#include "platform/heifimage.h"

#include "platform/loadablemodule.h"

namespace {

const HeifModule* heifModule()
{
    static LoadableModule module(QStringLiteral("heif"));
    // Without the module no data is HEIF: the callers treat it as an image
    // of a kind they do not read (the loader has said why, once).
    return loadedModule<HeifModule>(module).value_or(nullptr);
}

} // namespace

std::optional<QString> HeifImage::typeIdentifier(const QByteArray& data)
{
    const HeifModule* module = heifModule();
    return module ? module->typeIdentifier(data) : std::nullopt;
}

std::optional<QImage> HeifImage::decodePrimary(const QByteArray& data)
{
    const HeifModule* module = heifModule();
    return module ? module->decodePrimary(data) : std::nullopt;
}

std::optional<HeifMetadata> HeifImage::metadata(const QByteArray& data)
{
    const HeifModule* module = heifModule();
    return module ? module->metadata(data) : std::nullopt;
}
