// Node types that work on files: packing into and unpacking from zip archives,
// trashing, deleting and writing files, and three transformers that only read
// files (text recognition in an image, image metadata, text of a PDF).

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/destructivehints.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

NodeTypeDefinition fileType(const QString& id, NodeCategory category, const QString& name, const QString& icon,
                            const QString& description, PortDataType inletType)
{
    return catalogType(id, category, name, icon, description, {catalogInputInlet(inletType), catalogOutputOutlet()});
}

NodeTypeDefinition zip()
{
    NodeTypeDefinition type = fileType(
        NodeTypeID::actionZip, NodeCategory::Action, "Zip", "doc.zipper",
        "Compress a file or folder into a single .zip archive. Emits the archive's filePath so it drops straight "
        "into a Move/Delete/Upload chain.",
        PortDataType::File);
    type.configSchema = {
        Field("source", "Source", Type::VariablePicker).placeholder("{{filePath}}"),
        Field("destination", "Archive Path", Type::Text).placeholder("{{directory}}/{{fileName}}.zip"),
        Field("compressionLevel", "Compression", Type::Dropdown)
            .defaultValue("fast")
            .options({{"fast", "Fast"}, {"best", "Best"}, {"none", "None (store)"}}),
        Field("onExisting", "On Existing", Type::Dropdown)
            .defaultValue("overwrite")
            .options({{"overwrite", "Overwrite"},
                      {"append", "Append (add to archive)"},
                      {"suffix", "Keep both (suffix)"}}),
        Field("createDirectories", "Create Directories", Type::Boolean).defaultValue(true),
    };
    type.outputVariables = {
        catalogVariable("archivePath", "Absolute path to the created .zip"),
        catalogVariable("filePath", "Same as archivePath; for zero-remap chaining into Move/Delete/PDF/etc."),
        catalogVariable("fileName", "Name of the created .zip file"),
        catalogVariable("itemCount", "Number of files compressed into the archive"),
        catalogVariable("byteCount", "Size of the created archive on disk in bytes"),
        catalogVariable("success", "true if the archive was created"),
    };
    return type;
}

NodeTypeDefinition unzip()
{
    NodeTypeDefinition type = fileType(
        NodeTypeID::actionUnzip, NodeCategory::Action, "Unzip", "arrow.up.bin",
        "Extract a .zip archive. Contents outlet emits the whole-archive manifest once; File outlet runs downstream "
        "once per extracted file. Defaults to a sibling folder to avoid re-triggering a watched directory.",
        PortDataType::File);
    type.ports = {
        catalogInputInlet(PortDataType::File),
        catalogOutlet("outlet_contents", "Contents", PortDataType::Any),
        catalogOutlet("outlet_file", "File", PortDataType::Any, catalogPerItemOutletColor),
    };
    type.passthroughOutletID = QStringLiteral("outlet_contents");
    type.configSchema = {
        Field("archivePath", "Archive Path", Type::VariablePicker).placeholder("{{filePath}}"),
        Field("destination", "Extract To", Type::Text).placeholder("{{directory}}/{{fileName}}"),
        Field("overwrite", "On Collision", Type::Dropdown)
            .defaultValue("overwrite")
            .options({{"overwrite", "Overwrite"}, {"suffix", "Keep both (suffix)"}, {"skip", "Skip existing"}}),
    };
    type.outputVariables = {
        catalogVariable("destination", "Contents outlet: absolute path to the extraction directory"),
        catalogVariable("files", "Contents outlet: array of .file refs for every extracted file"),
        catalogVariable("fileCount", "Contents outlet: number of files extracted"),
        catalogVariable("success", "true if extraction succeeded"),
        catalogVariable("filePath", "File outlet: this extracted file's absolute path"),
        catalogVariable("fileName", "File outlet: this extracted file's name"),
        catalogVariable("index", "File outlet: this file's 0-based position in the archive"),
    };
    return type;
}

NodeTypeDefinition moveToTrash()
{
    NodeTypeDefinition type = fileType(
        NodeTypeID::actionMoveTrash, NodeCategory::Action, "Move to Trash", "trash",
        "Move a file to the Trash (recoverable). Toggle 'Permanent' to bypass the Trash — irreversible.",
        PortDataType::Any);
    type.configSchema = {
        Field("filePath", "File Path", Type::Text).placeholder("{{filePath}}"),
        Field("dryRun", "Dry Run (skip actual trash)", Type::Boolean).defaultValue(false),
        Field("permanent", "Permanent (skip Trash, not recoverable)", Type::Boolean).defaultValue(false),
    };
    type.outputVariables = {
        catalogVariable("originalPath", "Path of the file before trashing"),
        catalogVariable("trashedPath", "Resulting path inside the Trash"),
        catalogVariable("success", "Whether the trash operation succeeded"),
        catalogVariable("permanent", "Whether the file was permanently deleted (Trash bypassed)"),
    };
    // Destructive in every configuration; the hint only adds the stronger
    // warning of the permanent mode.
    type.isDestructive = true;
    type.destructiveHint = moveToTrashDestructiveHint;
    return type;
}

NodeTypeDefinition deleteFile()
{
    NodeTypeDefinition type =
        fileType(NodeTypeID::actionDeleteFile, NodeCategory::Action, "Delete File", "trash.slash",
                 "Permanently delete a file (irreversible — prefer Move to Trash for safer flows)", PortDataType::Any);
    type.configSchema = {
        Field("filePath", "File Path", Type::Text).placeholder("{{filePath}}"),
        Field("dryRun", "Dry Run (skip actual delete)", Type::Boolean).defaultValue(false),
    };
    type.outputVariables = {
        catalogVariable("deletedPath", "Path of the file before deletion"),
        catalogVariable("success", "Whether the delete operation succeeded"),
    };
    type.isDestructive = true;
    return type;
}

NodeTypeDefinition writeFile()
{
    NodeTypeDefinition type = fileType(NodeTypeID::actionWriteFile, NodeCategory::Action, "Write File",
                                       "doc.badge.plus", "Write text content to a file on disk", PortDataType::Any);
    type.configSchema = {
        Field("filePath", "File Path", Type::Text).placeholder("~/Documents/{{fileName}}.txt"),
        Field("content", "Content", Type::TextArea).placeholder("{{text}} or any template content..."),
        Field("mode", "Write Mode", Type::Dropdown)
            .defaultValue("overwrite")
            .options({{"overwrite", "Overwrite"}, {"append", "Append"}}),
        Field("createDirectories", "Create Directories", Type::Boolean).defaultValue(true),
    };
    type.outputVariables = {
        catalogVariable("filePath", "Absolute path to the written file"),
        catalogVariable("fileSize", "File size in bytes after writing"),
        catalogVariable("written", "Whether the write succeeded"),
    };
    // Not flagged destructive: appending is harmless, so only the overwrite
    // mode (also the default) raises the hint.
    type.destructiveHint = writeFileDestructiveHint;
    return type;
}

NodeTypeDefinition extractTextOCR()
{
    NodeTypeDefinition type = fileType(
        NodeTypeID::transformerExtractTextOcr, NodeCategory::Transformer, "Extract Text (OCR)", "text.viewfinder",
        "Run on-device OCR over an image and add the recognized text to the payload", PortDataType::Image);
    type.configSchema = {
        Field("imagePath", "Image Path", Type::VariablePicker).placeholder("{{filePath}}"),
        Field("recognitionLevel", "Recognition Level", Type::Dropdown)
            .defaultValue("accurate")
            .options({{"accurate", "Accurate"}, {"fast", "Fast"}}),
        Field("usesLanguageCorrection", "Language Correction", Type::Boolean).defaultValue(true),
        Field("outputKey", "Output Key", Type::Text).defaultValue("extractedText").placeholder("extractedText"),
    };
    type.outputVariables = {
        catalogVariable("extractedText", "Recognized text (key configurable via Output Key)"),
        catalogVariable("ocrConfidence", "Average per-line recognition confidence"),
        catalogVariable("ocrLineCount", "Number of recognized text lines"),
    };
    return type;
}

NodeTypeDefinition extractImageMetadata()
{
    NodeTypeDefinition type = fileType(
        NodeTypeID::transformerExtractImageMetadata, NodeCategory::Transformer, "Image Metadata",
        "camera.metering.matrix",
        "Extract EXIF metadata (date taken, camera, lens, GPS) from an image — feed {{exif.*}} into photo-rename "
        "workflows",
        PortDataType::Image);
    type.configSchema = {
        Field("imagePath", "Image", Type::VariablePicker).placeholder("{{filePath}}"),
    };
    // The dotted keys are plain payload keys of their own, not paths into a map.
    type.outputVariables = {
        catalogVariable("exif.dateTaken", "Capture date as ISO-8601 (e.g. 2023-06-15T14:30:22)"),
        catalogVariable("exif.dateTakenCompact", "Capture date as a filename-safe stamp (e.g. 20230615-143022)"),
        catalogVariable("exif.cameraMake", "Camera manufacturer (e.g. Apple)"),
        catalogVariable("exif.cameraModel", "Camera model (e.g. iPhone 15 Pro)"),
        catalogVariable("exif.lensModel", "Lens description when the camera recorded one"),
        catalogVariable("exif.iso", "ISO sensitivity used for the shot"),
        catalogVariable("exif.aperture", "Aperture f-number (e.g. 2.8)"),
        catalogVariable("exif.focalLength", "Focal length in millimeters (e.g. 24)"),
        catalogVariable("exif.shutterSpeed", "Photographer-style exposure time (e.g. 1/250)"),
        catalogVariable("exif.pixelWidth", "Image width in pixels"),
        catalogVariable("exif.pixelHeight", "Image height in pixels"),
        catalogVariable("exif.orientation", "EXIF orientation value (1–8)"),
        catalogVariable("exif.gpsLatitude", "Latitude in signed decimal degrees (south is negative)"),
        catalogVariable("exif.gpsLongitude", "Longitude in signed decimal degrees (west is negative)"),
        catalogVariable("dateTaken", "Flat copy of exif.dateTaken for quick templates"),
        catalogVariable("dateTakenCompact", "Flat copy of exif.dateTakenCompact for quick templates"),
        catalogVariable("cameraModel", "Flat copy of exif.cameraModel for quick templates"),
        catalogVariable("lensModel", "Flat copy of exif.lensModel for quick templates"),
        catalogVariable("success", "false when the image was missing, unreadable, or not an image"),
        catalogVariable("hasExif", "true when the image carried real EXIF beyond pixel dimensions"),
    };
    return type;
}

NodeTypeDefinition extractTextPDF()
{
    NodeTypeDefinition type = fileType(
        NodeTypeID::transformerExtractTextPdf, NodeCategory::Transformer, "Extract Text (PDF)", "doc.richtext",
        "Extract text from any PDF — born-digital or scanned (auto OCR). Document outlet emits the whole document; "
        "Page outlet runs downstream once per page.",
        PortDataType::File);
    type.ports = {
        catalogInputInlet(PortDataType::File),
        catalogOutlet("outlet_document", "Document", PortDataType::Any),
        catalogOutlet("outlet_page", "Page", PortDataType::Any, catalogPerItemOutletColor),
    };
    type.passthroughOutletID = QStringLiteral("outlet_document");
    type.configSchema = {
        Field("filePath", "PDF Path", Type::VariablePicker).placeholder("{{filePath}}"),
        Field("pageRange", "Page Range", Type::Text).placeholder("Leave blank for all (e.g. 1-5)"),
        Field("outputKey", "Output Key", Type::Text).defaultValue("text").placeholder("text"),
        Field("renderPageImages", "Render page images for vision", Type::Boolean).defaultValue(false),
    };
    type.outputVariables = {
        catalogVariable("text",
                        "Document outlet: full text. Page outlet: that page's text (key configurable via Output Key)"),
        catalogVariable("pages", "Document outlet: array of {index, text, wasOCR} for every page"),
        catalogVariable("pageCount", "Total number of pages in the document"),
        catalogVariable("metadata", "Document outlet: document attributes (Title, Author, etc.)"),
        catalogVariable("index", "Page outlet: this page's 0-based index"),
        catalogVariable("wasOCR", "Page outlet: true if this page's text came from OCR (scanned page)"),
        catalogVariable("pageImages",
                        "Document outlet: array of rendered page-image file refs (when Render page images is on)"),
        catalogVariable("image", "Page outlet: this page's rendered image file ref (when Render page images is on)"),
    };
    return type;
}

} // namespace

QList<NodeTypeDefinition> builtInFileDocumentTypes()
{
    return {zip(), unzip(), moveToTrash(), deleteFile(), writeFile(),
            extractTextOCR(), extractImageMetadata(), extractTextPDF()};
}
