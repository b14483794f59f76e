// The module "heif": HeifImage's readings over libheif.
#include "platform/heifimage.h"

#include <libheif/heif.h>

#include <limits>
#include <memory>

namespace {

template <auto Release>
struct Releaser {
    template <typename T>
    void operator()(T* p) const
    {
        if (p)
            Release(p);
    }
};
using Context = std::unique_ptr<heif_context, Releaser<heif_context_free>>;
using Handle = std::unique_ptr<heif_image_handle, Releaser<heif_image_handle_release>>;
using Image = std::unique_ptr<heif_image, Releaser<heif_image_release>>;

const uint8_t* bytes(const QByteArray& data) { return reinterpret_cast<const uint8_t*>(data.constData()); }

bool fitsInt(const QByteArray& data) { return data.size() <= std::numeric_limits<int>::max(); }

class LibheifModule final : public HeifModule {
public:
    std::optional<QString> typeIdentifier(const QByteArray& data) const override;
    std::optional<QImage> decodePrimary(const QByteArray& data) const override;
    std::optional<HeifMetadata> metadata(const QByteArray& data) const override;
};

} // namespace

extern "C" Q_DECL_EXPORT const void* ferrowisps_module_entry()
{
    static const LibheifModule module;
    return static_cast<const HeifModule*>(&module);
}

std::optional<QString> LibheifModule::typeIdentifier(const QByteArray& data) const
{
    if (data.size() < 12 || !fitsInt(data))
        return std::nullopt;
    if (heif_check_filetype(bytes(data), int(data.size())) != heif_filetype_yes_supported)
        return std::nullopt;
    const QString mime = QString::fromLatin1(heif_get_file_mime_type(bytes(data), int(data.size())));
    if (mime == QLatin1String("image/heic") || mime == QLatin1String("image/heic-sequence"))
        return QStringLiteral("heic");
    if (mime == QLatin1String("image/avif") || mime == QLatin1String("image/avif-sequence"))
        return QStringLiteral("avif");
    return QStringLiteral("heif");
}

std::optional<QImage> LibheifModule::decodePrimary(const QByteArray& data) const
{
    if (!typeIdentifier(data))
        return std::nullopt;
    Context context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    // The buffer outlives the context: both end with this function.
    if (heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr).code
        != heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    Handle handle(rawHandle);
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok) {
        return std::nullopt;
    }
    Image image(rawImage);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0)
        return std::nullopt;
    // copy(): the QImage must own its pixels once the heif image is released.
    return QImage(plane, width, height, stride, QImage::Format_RGBA8888).copy();
}

std::optional<HeifMetadata> LibheifModule::metadata(const QByteArray& data) const
{
    if (!typeIdentifier(data))
        return std::nullopt;
    Context context(heif_context_alloc());
    if (!context
        || heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()), nullptr).code
               != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    Handle handle(rawHandle);
    HeifMetadata metadata;
    metadata.width = heif_image_handle_get_width(handle.get());
    metadata.height = heif_image_handle_get_height(handle.get());
    heif_item_id exifID = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &exifID, 1) == 1) {
        QByteArray block(qsizetype(heif_image_handle_get_metadata_size(handle.get(), exifID)), Qt::Uninitialized);
        if (block.size() > 4 && heif_image_handle_get_metadata(handle.get(), exifID, block.data()).code == heif_error_Ok) {
            // The block starts with the big-endian offset of the TIFF header
            // behind these four bytes.
            const quint32 offset = (quint32(quint8(block[0])) << 24) | (quint32(quint8(block[1])) << 16)
                                   | (quint32(quint8(block[2])) << 8) | quint32(quint8(block[3]));
            if (offset < quint32(block.size() - 4))
                metadata.exif = block.mid(4 + qsizetype(offset));
        }
    }
    return metadata;
}
