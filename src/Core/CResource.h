#pragma once

// A readable resource of the save code. The base answers that it can neither
// skip, rewind nor tell a position.
class CResource {
public:
    virtual ~CResource() = default;

    // Bytes skipped; 0 here.
    virtual int Skip(int /*count*/) { return 0; }
    virtual int Rewind() { return 0; }
    // -1: no position.
    virtual int GetPosition() { return -1; }
    // Bytes read into `buffer`, at most `count`.
    virtual int Read(void* buffer, int count) = 0;
};
