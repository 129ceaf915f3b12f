/*
 * Both ends do nothing here, so active() stays false.
 */
#include "FileSizeLimit.h"

FileSizeLimit::FileSizeLimit(qint64) {}

FileSizeLimit::~FileSizeLimit() = default;
