// SPDX-License-Identifier: BSD-2-Clause
#include "byte_input.h"

#include <pybind11/pybind11.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors.h"

namespace py = pybind11;

namespace difkit_python {
namespace {

class PathInput : public ByteInput {
public:
    PathInput(std::FILE* f, std::string name) : f_(f), name_(std::move(name)) {}
    ~PathInput() override { std::fclose(f_); }

    size_t Read(uint8_t* buffer, size_t capacity) override {
        const size_t got = std::fread(buffer, 1, capacity, f_);
        if (got < capacity && std::ferror(f_)) {
            const int e = errno;
            throw FileFailure(e, name_ + ": read error: " + std::strerror(e));
        }
        return got;
    }
    bool Seekable() const override {
        struct stat st;
        return fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode);
    }
    void Seek(uint64_t offset) override {
        std::clearerr(f_);
        if (fseeko(f_, static_cast<off_t>(offset), SEEK_SET) != 0) {
            const int e = errno;
            throw FileFailure(e, name_ + ": cannot seek: " + std::strerror(e));
        }
    }
    const std::string& Name() const override { return name_; }

private:
    std::FILE* f_;
    std::string name_;
};

// Python errors are turned into FileFailure here, under the GIL, so that no Python
// error state leaves the call.
class PythonFileInput : public ByteInput {
public:
    explicit PythonFileInput(py::object file) : file_(std::move(file)) {
        name_ = py::hasattr(file_, "name") ? py::str(file_.attr("name")).cast<std::string>() : "<file>";
        hasReadinto_ = py::hasattr(file_, "readinto");
        try {
            seekable_ = py::hasattr(file_, "seekable") && file_.attr("seekable")().cast<bool>();
        } catch (py::error_already_set&) {
            seekable_ = false;
        }
    }
    ~PythonFileInput() override {
        py::gil_scoped_acquire gil;
        file_ = py::object();
        scratch_ = py::object();
    }

    size_t Read(uint8_t* buffer, size_t capacity) override {
        py::gil_scoped_acquire gil;
        try {
            if (hasReadinto_) {
                // Into a bytearray of our own, then copied: the file object may keep the
                // buffer it is given (or views of it), so it must be Python's memory.
                if (!scratch_ || size_t(PyByteArray_Size(scratch_.ptr())) != capacity) {
                    scratch_ = py::reinterpret_steal<py::object>(
                        PyByteArray_FromStringAndSize(nullptr, static_cast<py::ssize_t>(capacity)));
                    if (!scratch_) throw py::error_already_set();
                }
                const py::object n = file_.attr("readinto")(py::memoryview(scratch_));
                const size_t got = n.is_none() ? 0 : Checked(n.cast<size_t>(), capacity);
                if (size_t(PyByteArray_Size(scratch_.ptr())) < got)
                    throw FileFailure(0, name_ + ": readinto() resized its buffer");
                std::memcpy(buffer, PyByteArray_AsString(scratch_.ptr()), got);
                return got;
            }
            const py::object data = file_.attr("read")(capacity);
            if (!py::isinstance<py::bytes>(data)) throw FileFailure(0, name_ + ": read() did not return bytes");
            const std::string s = data.cast<std::string>();
            std::memcpy(buffer, s.data(), Checked(s.size(), capacity));
            return s.size();
        } catch (py::error_already_set& e) {
            throw FileFailure(0, name_ + ": read error: " + Message(e));
        }
    }
    bool Seekable() const override { return seekable_; }
    void Seek(uint64_t offset) override {
        py::gil_scoped_acquire gil;
        try {
            file_.attr("seek")(offset);
        } catch (py::error_already_set& e) {
            throw FileFailure(0, name_ + ": cannot seek: " + Message(e));
        }
    }
    const std::string& Name() const override { return name_; }

private:
    // The Python error's own words (str of the exception, without its traceback).
    static std::string Message(py::error_already_set& e) {
        const std::string text = py::str(e.value());
        return text.empty() ? std::string(py::str(e.type().attr("__name__"))) : text;
    }
    size_t Checked(size_t n, size_t capacity) const {
        if (n > capacity) throw FileFailure(0, name_ + ": read returned more bytes than asked for");
        return n;
    }

    py::object file_;
    py::object scratch_;  // the bytearray readinto fills
    std::string name_;
    bool hasReadinto_ = false;
    bool seekable_ = false;
};

}  // namespace

std::unique_ptr<ByteInput> OpenPath(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        const int e = errno;
        throw FileFailure(e, path + ": cannot open: " + std::strerror(e));
    }
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        throw FileFailure(EISDIR, path + ": is a directory");
    }
    return std::make_unique<PathInput>(f, path);
}

std::unique_ptr<ByteInput> WrapPythonFile(void* file) {
    return std::make_unique<PythonFileInput>(py::reinterpret_borrow<py::object>(static_cast<PyObject*>(file)));
}

}  // namespace difkit_python
