# SPDX-License-Identifier: BSD-2-Clause
"""difkit: DV-family video (DV25, DV50, 100 Mb/s HD) decoded into numpy arrays.

    import difkit

    with difkit.open("tape.dv") as reader:        # raw DV, or AVI/MOV/MKV by path
        print(len(reader), reader[0].type, reader[0].timecode)
        for frame in reader:
            rgb = frame.to_ndarray(format="rgb24")  # H x W x 3 uint8
            samples, rate = frame.audio()           # int16, samples x channels
        batch = reader.get_batch([0, 10, 20], format="rgb24")  # N x H x W x 3

    picture = difkit.decode(frame_bytes, format="uyvy")       # one frame in memory
    report = difkit.scan("tape.dv")                           # the `difkit scan --report` dict

Errors: OSError (files), difkit.NotDVError (no DV in the input), difkit.DecodeError (a
frame that cannot be decoded; its number in .frame).
"""

from ._difkit import (  # noqa: F401
    DecodeError,
    Error,
    Frame,
    NotDVError,
    Reader,
    __version__,
    decode,
    formats,
    open,
    scan,
)

__all__ = ["open", "decode", "formats", "scan", "Reader", "Frame", "Error", "NotDVError", "DecodeError", "__version__"]
