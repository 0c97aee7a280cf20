/*
 * Encodes text with libqrencode at level M in byte mode, then copies it into a plain grid.
 */
#include <qrencode.h>

#include "farend/AddressWindow.h"

namespace farend {

QrCode EncodeQr(const std::string& text) {
  QrCode code;
  QRcode* qr = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (qr == nullptr) return code;
  code.size = qr->width;
  code.dark.resize(static_cast<std::size_t>(qr->width) * qr->width);
  // Bit 0 of each byte marks a dark module.
  for (std::size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = (qr->data[i] & 1) != 0;
  QRcode_free(qr);
  return code;
}

}  // namespace farend
