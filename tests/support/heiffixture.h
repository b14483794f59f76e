#pragma once

#include <QByteArray>
#include <QImage>

#include <libheif/heif.h>

#include <cstring>

// Encodes an image as HEIC with libheif's HEVC encoder, so image tests need no
// binary fixture files. Empty when no HEVC encoder is available.
inline QByteArray encodeHeic(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    QByteArray out;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_image* heifImage = nullptr;
        heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &heifImage);
        heif_image_add_plane(heifImage, heif_channel_interleaved, image.width(), image.height(), 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(heifImage, heif_channel_interleaved, &stride);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(plane + y * stride, image.constScanLine(y), size_t(image.width()) * 3);
        if (heif_context_encode_image(context, heifImage, encoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            writer.write = [](heif_context*, const void* data, size_t size, void* userdata) {
                static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(context, &writer, &out);
        }
        heif_image_release(heifImage);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    return out;
}
