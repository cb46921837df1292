#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {

// Where the computer's identity comes from: its host name and the machine id that the system
// keeps for its whole life (/etc/machine-id). Tests install their own source.
class IdentitySource
{
public:
    virtual ~IdentitySource() = default;
    // Empty when unknown.
    virtual QString hostName() = 0;
    // The machine id as the file holds it (32 hex digits); empty when it cannot be read.
    virtual QByteArray machineId() = 0;
};

IdentitySource &identitySource();
std::unique_ptr<IdentitySource> setIdentitySource(std::unique_ptr<IdentitySource> replacement);

// The computer's security identifier in Windows' text form, "S-1-5-21-a-b-c": the three
// numbers come from a hash of the machine id, so the text is the same in every run and after
// every reboot, differs between machines, and does not reveal the id itself. Empty when the
// host name or a valid machine id is missing.
QString machineSidString();

} // namespace platform
