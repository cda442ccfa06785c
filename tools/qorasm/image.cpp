// Program image bytes: our stub, compression, taking an image apart, and
// self-contained files.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "qorasm.h"
#include "core/image_format.h"

namespace qorasm {

namespace img = qor::image;

namespace {
// Written after the format byte so that our images can be told apart.
constexpr char kSignature[] = "qorasm";
// Byte offset of the signature inside the stub; only its characters are copied, not the
// terminating zero.
constexpr size_t kSignatureOffset = 4;
}  // namespace

// A stub of the format's length, all zero except the format byte and the signature; a stub too
// short to hold the signature is left all zero.
std::vector<uint8_t> default_stub(uint8_t format) {
  std::vector<uint8_t> stub(img::stub_length(format), 0);
  if (stub.size() < kSignatureOffset + sizeof kSignature) return stub;
  stub[img::kFormatOffset] = format;
  std::memcpy(stub.data() + kSignatureOffset, kSignature, sizeof kSignature - 1);
  return stub;
}

std::vector<uint8_t> compress_data(const std::vector<uint8_t>& data, int level) {
  // compressBound gives the largest possible output, so compress2 has room for any input; len then
  // receives the real size.
  uLongf len = compressBound(uLong(data.size()));
  std::vector<uint8_t> out(len);
  // Any zlib failure yields an empty vector.
  if (compress2(out.data(), &len, data.data(), uLong(data.size()), level) != Z_OK) return {};
  out.resize(len);
  return out;
}

// Splits an image into stub, header words, zlib stream and whatever follows the stream, and
// inflates the stream; each byte lands in exactly one part, so encode_image of the parts gives the
// same bytes back.
bool decode_image(const std::vector<uint8_t>& image, ImageParts* out, std::string* error) {
  *out = ImageParts{};
  if (image.size() <= img::kFormatOffset) {
    *error = "file too short to be a program image (" + std::to_string(image.size()) + " bytes)";
    return false;
  }
  uint8_t format = image[img::kFormatOffset];
  uint32_t stub = img::stub_length(format);
  // An unknown format byte has stub length 0.
  if (stub == 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "not a program image: unknown format byte 0x%02X at offset 2",
                  format);
    *error = buf;
    return false;
  }
  if (image.size() < size_t(stub) + img::kHeaderBytes) {
    *error = "program image truncated: " + std::to_string(image.size()) +
             " bytes, the header needs " + std::to_string(stub + img::kHeaderBytes);
    return false;
  }
  out->format = format;
  out->stub.assign(image.begin(), image.begin() + stub);
  for (uint32_t i = 0; i < img::kHeaderWords; i++)
    out->header[i] = int32_t(img::get_u32le(image.data() + stub + 4 * i));

  const size_t start = size_t(stub) + img::kHeaderBytes;
  // Inflates in 64 KiB chunks and stops once the output passes kMaxInflatedBytes, so a small
  // stream cannot expand without bound.
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    *error = "zlib could not be initialised";
    return false;
  }
  zs.next_in = const_cast<Bytef*>(image.data() + start);
  zs.avail_in = uInt(image.size() - start);
  std::vector<uint8_t> data;
  int rc = Z_OK;
  uint8_t chunk[65536];
  while (rc == Z_OK) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    data.insert(data.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    if (data.size() > kMaxInflatedBytes) {
      inflateEnd(&zs);
      *error = "data area inflates to more than " + std::to_string(kMaxInflatedBytes) + " bytes";
      return false;
    }
    // Input used up while output room was left means the stream ended early; this is reported as
    // truncated instead of looping on.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      rc = Z_BUF_ERROR;  // input ended before the stream did
      break;
    }
  }
  // total_in counts only the stream's bytes; everything after them becomes the tail.
  size_t consumed = zs.total_in;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    *error = rc == Z_BUF_ERROR ? "the zlib stream of the data area is truncated"
                               : "the zlib stream of the data area is damaged";
    return false;
  }
  out->data = std::move(data);
  out->zstream.assign(image.begin() + start, image.begin() + start + consumed);
  out->tail.assign(image.begin() + start + consumed, image.end());
  return true;
}

// Writes stub, header words little-endian, stream and tail in that order; it does no compression,
// so zstream must already hold the stream.
std::vector<uint8_t> encode_image(const ImageParts& parts) {
  std::vector<uint8_t> out(parts.stub);
  size_t at = out.size();
  out.resize(at + img::kHeaderBytes);
  for (uint32_t i = 0; i < img::kHeaderWords; i++)
    img::put_u32le(out.data() + at + 4 * i, uint32_t(parts.header[i]));
  out.insert(out.end(), parts.zstream.begin(), parts.zstream.end());
  out.insert(out.end(), parts.tail.begin(), parts.tail.end());
  return out;
}

// Packs bytes little-endian into words, the last one zero-padded: 01 02 03 04 05 gives 0x04030201
// and 0x00000005.
std::vector<int32_t> data_words(const ImageParts& parts) {
  std::vector<int32_t> words((parts.data.size() + 3) / 4, 0);
  for (size_t i = 0; i < parts.data.size(); i++)
    words[i / 4] = int32_t(uint32_t(words[i / 4]) | uint32_t(parts.data[i]) << (8 * (i % 4)));
  return words;
}

// Appends the image and data block to the runtime and ends with a trailer: the image size and the
// data size as little-endian 32-bit words, then 'Q' and 'Z'. With the sizes last, both blocks can
// be found by counting back from the end of the file.
std::vector<uint8_t> make_self_contained(const std::vector<uint8_t>& runtime,
                                         const std::vector<uint8_t>& image,
                                         const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  out.reserve(runtime.size() + image.size() + data.size() + img::kTrailerBytes);
  out.insert(out.end(), runtime.begin(), runtime.end());
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), data.begin(), data.end());
  uint8_t trailer[img::kTrailerBytes];
  img::put_u32le(trailer, uint32_t(image.size()));
  img::put_u32le(trailer + 4, uint32_t(data.size()));
  trailer[8] = 'Q';
  trailer[9] = 'Z';
  out.insert(out.end(), trailer, trailer + sizeof trailer);
  return out;
}

}  // namespace qorasm
