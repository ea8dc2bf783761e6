#!/bin/sh
# Start script of the controller board. The board runs it at boot as
# /home/root/run.sh, the copy that Corlan makes of the run directory's run.sh
# at every start, so it changes into the run directory itself: both programs
# work with relative names there. CORLAN_RUNDIR points it elsewhere.
rundir=${CORLAN_RUNDIR:-/mnt/mmc}
cd "$rundir" || exit 1
# Station-specific additions (network, further programs).
if [ -s ./user.sh ]; then
  sh ./user.sh
fi
# The monitor first: it never exits, and it is what stops or restarts the
# controller on request. It watches the same folder.
CORWATCH_RUNDIR=${CORWATCH_RUNDIR:-$rundir} ./Corwatch > /dev/null 2>&1 &
./Corlan &
