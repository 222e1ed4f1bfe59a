# SPDX-License-Identifier: BSD-2-Clause
from ._difkit import (
    DecodeError as DecodeError,
    Error as Error,
    Frame as Frame,
    NotDVError as NotDVError,
    Reader as Reader,
    __version__ as __version__,
    decode as decode,
    formats as formats,
    open as open,
    scan as scan,
)

__all__: list[str]
