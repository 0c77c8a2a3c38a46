/*
 * Public interface of the camera library: plain C functions, records and enums.
 * Every function returns an EKR_ERROR_CODE unless stated otherwise.
 *
 * Order of calls
 *   1. EKRGetNumOfConnectedCameras: scans USB and binds a camera ID to each
 *      camera; returns how many there are.
 *   2. EKRGetCameraProperty(info, index) for index 0 .. count-1: the camera's
 *      properties, with info.iCameraID, the ID every later call takes.
 *   3. EKROpenCamera(id), then EKRInitCamera(id), which leaves the full sensor
 *      set in RAW8 at bin 1.
 *   4. Controls: EKRGetNumOfControls, EKRGetControlCaps, EKRSetControlValue.
 *   5. EKRSetROIFormat (size, bin, image type), then EKRSetStartPos.
 *   6. Video: EKRStartVideoCapture, EKRGetVideoData again and again,
 *      EKRStopVideoCapture. Or a single exposure: EKRStartExposure, poll
 *      EKRGetExpStatus until it leaves EKR_EXP_WORKING, and on EKR_EXP_SUCCESS
 *      read the image once with EKRGetDataAfterExp.
 *   7. EKRCloseCamera(id).
 *
 * Model names
 *   A rule below that holds for some models names them as szName of
 *   _EKR_CAMERA_INFO gives them, without "KPL ": "EKR801MM Pro" is the camera
 *   whose szName is "KPL EKR801MM Pro", and "the 807 cameras" are all whose
 *   szName begins with "KPL EKR807". Some cameras share a szName ("KPL
 *   EKR832MM" is two models, which keep separate settings).
 *
 * Image buffers
 *   An image is width x height pixels of the last successful EKRSetROIFormat,
 *   one row after another without padding: 1 byte a pixel for RAW8 and Y8,
 *   2 for RAW16 (16-bit samples, little-endian), 3 for RGB24 (blue, green,
 *   red). The image getters refuse a smaller buffer and write exactly that many
 *   bytes. The library buffers two received frames per camera; frames that
 *   arrive while both are unread are dropped (EKRGetDroppedFrames).
 *
 * Threads
 *   Calls for one camera may come from several threads. Each camera has three
 *   locks: the four image getters hold the image lock, EKRStopVideoCapture and
 *   EKRStopExposure the stop lock, EKRCloseCamera all three, and every other
 *   call that takes a camera ID (EKROpenCamera excepted) the control lock.
 *   Calls under the same lock of a camera run one after the other. So one
 *   thread may wait in EKRGetVideoData while another changes controls or the
 *   region and a third stops the video. A stop (EKRStopVideoCapture,
 *   EKRStopExposure) that comes while such a change (EKRSetROIFormat, or a
 *   control that restarts capture, see "Blocking") has stopped the capture
 *   to start it again, or before the capture it started again is ready for
 *   a trigger, holds: the change is made, the capture stays stopped and the
 *   changing call returns EKR_OK, whenever the stop came. A single exposure
 *   the change was to take again is not taken again; its state then says
 *   what a read of the format set gets: EKR_EXP_FAILED where the change gave
 *   the image another size, type or bin (the image that had come is of the
 *   old one), and where it kept them, the image that had come stays to be
 *   read (EKR_EXP_SUCCESS).
 *   A single exposure (EKRStartExposure) is taken again by EKRSetROIFormat
 *   with another image size, type or bin, whether the call comes during the
 *   exposure or after its image came and before EKRGetDataAfterExp read it:
 *   the exposure starts again in the new format, with its whole exposure time
 *   (in a trigger camera mode it waits for a new trigger), its state is
 *   EKR_EXP_WORKING again by the time the call returns, and it ends with an
 *   image of the new format. So EKR_EXP_SUCCESS is always followed by an
 *   image of the current format. EKR_HARDWARE_BIN and EKR_HIGH_SPEED_MODE
 *   take an exposure under way again likewise on the cameras where they
 *   restart capture (below), and one whose image came only where the image
 *   changes with them (EKR_HARDWARE_BIN where it changes what the sensor
 *   bins, see "Regions"). EKRSetROIFormat with the same size, type and bin
 *   (which may move the region) and those two controls on the other cameras
 *   do not take it again, except on the few cameras whose set restarts their
 *   capture (below): the exposure goes on and ends with its image, and an
 *   image that had come stays to be read. No change turns a single exposure
 *   into video. On one machine, with more busy threads than processors, 0.2 s
 *   exposures at 640 x 480 RAW8 in free run, changed 50 ms in, all ended
 *   EKR_EXP_SUCCESS and were read in the format then set (3 of each change on
 *   each of 14 cameras, of every kind of capture thread): on EKR807MC Pro a
 *   new size, type or bin ended them 0.43 to 0.54 s after their start,
 *   EKR_HARDWARE_BIN (at bin 2) 0.50 to 0.52 s and EKR_HIGH_SPEED_MODE 0.44
 *   to 0.69 s, against 0.29 to 0.30 s unchanged; on EKR853MM Pro 0.36 to
 *   0.55 s, 0.39 to 0.44 s and 0.40 to 0.49 s, against 0.26 to 0.29 s. Made
 *   once the image had come, a new size, type or bin and EKR_HARDWARE_BIN
 *   took the exposure again, which ended 0.33 to 0.66 s after the call on
 *   EKR807MC Pro and 0.30 to 0.49 s on EKR853MM Pro, while
 *   EKR_HIGH_SPEED_MODE and a same-format set left the image (on all 14
 *   cameras). EKR_HIGH_SPEED_MODE took an exposure under way again on the
 *   801, 802, 803, 805, 806, 807, 809, 810, 811, 812, 816, 817, 823, 824,
 *   827, 836, 842, 843, 845, 848, 849 and 853 cameras, EKR829MC, EKR830MC
 *   Pro, EKR837MC Pro, EKR839MM Pro, EKR840MC Pro, EKR841MM Pro, EKR846MM
 *   Pro, EKR851MC, EKR858MC Pro and EKR859MM Mini; it left it alone on the
 *   804, 813, 819, 820, 831, 832, 834, 838, 844, 847 and 850 cameras,
 *   EKR808MC, EKR808MM, EKR814MC Pro, EKR821MC, EKR825MC Pro, EKR833MM,
 *   EKR835MC and EKR856MM; EKR828MM Pro, EKR852MM Pro, the 854 cameras,
 *   EKR855MC and EKR857MC refused it (EKR_ERROR_FAILED), and so did, at that
 *   exposure, the 818 cameras and EKR808MM Mini (see EKR_HIGH_SPEED_MODE at
 *   EKR_CONTROL_TYPE). EKR_HARDWARE_BIN, set at bin 2, took it again on the
 *   cameras whose sensor then bins ("Regions"; the 811 cameras at a width of
 *   336, which their sensor's binning takes) and on EKR801MM and EKR801MM
 *   Pro, and on no other. A set with the same size, type and bin took it
 *   again on EKR808MM Mini, EKR818MC Mini, EKR818MC-S, EKR818MM Mini and
 *   EKR818MM-S, whose set restarts their capture, and on EKR856MM and
 *   EKR857MC at 0.2 s (not at 1 s), on no other; but it may end the exposure
 *   later where the set makes the camera begin its frame anew: on the 853
 *   cameras and EKR833MM a 1 s exposure set 0.5 s in ended 2.0 to 2.3 s after
 *   its start (unchanged 1.0 to 1.1 s), and 0.2 s exposures set 50 ms in
 *   ended 0.42 to 0.50 s after their start on EKR807MC Pro and 0.37 to 0.46 s
 *   on EKR853MM Pro. A read takes
 *   only frames of the video that ran when it began, in the image size, type
 *   and bin it began with (a read that begins while EKRSetROIFormat changes
 *   them returns an image of the size and type it began with or
 *   EKR_ERROR_NO_IMAGE, never a part of another): where a change restarts the
 *   video and keeps all three (EKRSetROIFormat with the same size, type and
 *   bin, which may move the region; a control that restarts capture, unless
 *   EKR_HARDWARE_BIN changes what the sensor bins), the restarted video is the
 *   same video: the read goes on waiting and gets first the frames the video
 *   left buffered before the change, then the restarted video's (on EKR818MC
 *   and EKR818MM not its first frame, see "Waiting for frames"). When the
 *   video stops, or a single exposure follows it, the waiting read returns at
 *   once, EKR_ERROR_NO_IMAGE unless a frame of its own video was still
 *   buffered or the read held one for the next frame's head (see "Waiting for
 *   frames"). When EKRSetROIFormat restarts the video with another image size,
 *   type or bin, the waiting read returns by the time that call returns: with
 *   a frame of its own video that arrived before the video stopped for the
 *   change, else EKR_ERROR_NO_IMAGE. Whether the sensor bins plays no part: a
 *   new bin at the same size and type ends the read also where the sensor does
 *   all of both bins ("Regions"), and EKR_HARDWARE_BIN ends it where it
 *   changes what the sensor bins. On one machine each of 80 reads waiting
 *   across a set from bin 1 to 2 or back at the same size and type (EKR801MM,
 *   and EKR807MC Pro and EKR843MM with EKR_HARDWARE_BIN on) or from bin 2 to 3
 *   or back (EKR843MM, the control on) had returned by the time the set
 *   returned or within 0.1 ms of it, and so had each of 40 reads waiting
 *   across a switch of EKR_HARDWARE_BIN at bin 2 of EKR807MC Pro and bin 3 of
 *   EKR843MM (10 and 100 ms exposures). In video of exposures up to 0.1 s on
 *   EKR818MC, EKR818MM, EKR856MM and EKR857MC, whose frames wait for the next
 *   one's head (see "Waiting for frames"), a read that holds a frame for that
 *   head when the change comes returns that frame; EKR856MM and EKR857MC,
 *   whose stop waits for the frame under way, also bring a read that waits
 *   for a frame the one under way when the call began (on one machine a
 *   frame in 150 of 150 reads on each of the two, at exposures of 10 ms to
 *   0.3 s, from 320 x 240 to 256 x 192 RAW8 and back; with more busy threads
 *   than processors, in 400 of 400 reads on each of the four cameras, each
 *   begun just after a frame of 10 ms video and the set made 9 to 10 ms
 *   later). A
 *   read takes no frame of the new capture, whose frames wait for the next
 *   call. A video that EKRStartVideoCapture starts after a stop is a new
 *   video, however soon it follows: no read begun before takes its frames.
 *   EKRGetDataAfterExp likewise takes only its exposure's image.
 *   EKRCloseCamera ends every wait of an image getter at once
 *   (EKR_ERROR_NO_IMAGE, a frame buffered or not), wherever that call is in
 *   its wait and also on a camera that has stopped answering, before it waits
 *   for the calls under way. An image getter takes its frame without the
 *   register lock that the calls talking to the camera hold (see "Blocking"),
 *   so a program that polls for frames with short waits while a control call
 *   waits out the time-outs of a camera that has stopped answering finds its
 *   reads ended at once too. From its start on, a call for the camera that
 *   begins answers EKR_ERROR_NOT_OPEN and does nothing, and so does, at once,
 *   a call that waits then for one of the camera's three locks, however long
 *   the call that holds the lock goes on. A call under way gives up likewise
 *   the waits inside it for a lock of the camera (EKRSetROIFormat waiting
 *   for a stop under way, a start or a change waiting for the lock of the
 *   capture a stop is ending) and for a trigger capture to become ready (see
 *   "Blocking"); a wait for the register lock (see "Blocking") lasts until
 *   its holder's exchange with the camera ends, at the latest with the
 *   capture the close stops. It makes no further request to the camera
 *   either: the one under way ends, at the latest at its time-out, and the
 *   call answers EKR_ERROR_NOT_OPEN. So the close waits only for the calls
 *   already under way, each for at most its request under way and the end of a
 *   capture it was stopping; that end is the capture thread's request under way
 *   and its end's own requests, for the thread makes no further request of its
 *   set-up once told to stop, and none at all once the camera has left one of
 *   them unanswered (see "Blocking"). On one machine, in a trigger mode on
 *   EKR807MC Pro, EKR838MM and EKR852MM Pro, such a waiting call answered
 *   within 2.1 ms of the close's start (30 closes for each lock), while an
 *   EKRSetROIFormat or a stop holding the control or the stop lock went on for
 *   0.85 to 0.89 s; with EKR803MC, EKR807MC Pro, EKR819MM Mini and EKR856MM
 *   silent and a gain set under way, a call waiting for the control lock
 *   answered within 0.7 ms and a read polling with 20 ms waits within 1.1 ms
 *   (40 closes), its calls never longer than 23 ms before, but on EKR856MM in
 *   video of exposures up to 0.1 s the one as the silence began, which waited
 *   out its next-head wait ("Waiting for frames"): 560 ms. Each camera has
 *   locks of its own: a call for one camera never waits for another camera's
 *   locks.
 *
 * Blocking
 *   - EKRGetVideoData and EKRGetVideoDataGPS wait up to their wait time for a
 *     frame (-1: without limit while video runs); on four USB 2.0 cameras
 *     up to about twice that wait plus 0.5 s longer (see "Waiting for
 *     frames").
 *   - EKRStopVideoCapture, EKRStopExposure and EKRCloseCamera wait until the
 *     capture thread has ended. The thread looks for the stop between its
 *     waits, so this takes up to one such wait: short while frames stream, on
 *     some cameras the rest of an exposure (see EKRStopVideoCapture). In a
 *     trigger camera mode the thread waits for a triggered frame 1 s at a
 *     time: on one machine, in 30 or 40 rounds of starts, changes and stops
 *     0 to 1.1 s apart on each of 13 trigger cameras, EKRStopVideoCapture took
 *     up to 1.02 s there (on EKR852MM Pro 1.13 s), EKRStopExposure up to
 *     1.01 s and EKRCloseCamera up to 1.03 s; EKRSetROIFormat during a trigger
 *     capture, which also waits until the capture it starts again is ready for
 *     a trigger (below), up to 1.17 s (on EKR852MM Pro 1.31 s; on EKR801MM,
 *     four of them at once, 1.22 to 1.35 s), and EKR_HARDWARE_BIN and
 *     EKR_HIGH_SPEED_MODE where they restart it up to 1.17 s (on EKR801MM
 *     1.29 to 1.52 s). On a camera that has stopped answering, the thread
 *     waits out the time-out of the request it has under way (0.5 s for a
 *     register read or write, 0.2 s for a command). Once told to stop it
 *     makes no further request of its set-up (nor of the set-up it makes
 *     again when frames stop coming), and once one of its requests has then
 *     gone unanswered it makes no further request at all, its end's
 *     included. So a stop waits for at most two such time-outs and the
 *     thread's waits between requests, which a stop ends. EKRCloseCamera's
 *     own requests each wait for their time-out too (EKR803MC powers the
 *     camera down in 16 register changes, each a read and a write). On one
 *     machine, every request left unanswered from before
 *     EKRStartVideoCapture in free run and a read polling with 500 ms waits,
 *     a stop 2 s after the start took 0.25 to 1.22 s on EKR803MC, EKR807MC
 *     Pro, EKR814MC Pro, EKR819MM Mini, EKR843MC Pro, EKR852MM Pro, EKR853MC,
 *     EKR853MC-Cool, EKR853MC Pro, EKR853MM Pro and EKR856MM (2 stops each),
 *     and the close after it up to 1.13 s (on EKR803MC 16.4 to 16.5 s, its
 *     power-down); a close without the stop took 0.26 to 0.29 s on EKR853MC,
 *     1.28 to 1.99 s on EKR807MC Pro, EKR814MC Pro, EKR843MC Pro, EKR852MM
 *     Pro, EKR853MC-Cool, EKR853MC Pro and EKR853MM Pro, 0.03 to 0.12 s on
 *     EKR819MM Mini, 0.55 to 0.57 s on EKR856MM and 16.4 s on EKR803MC.
 *     EKRSetROIFormat during video, and on some cameras the controls
 *     EKR_HARDWARE_BIN and EKR_HIGH_SPEED_MODE, stop and restart
 *     a running capture and wait likewise; a switch the camera refuses for
 *     the region or the mode (EKR_ERROR_FAILED) stops nothing. A stop that
 *     comes meanwhile holds (see "Threads"). EKRCloseCamera also waits for
 *     the calls under way (only for those, see "Threads"). On a camera that has stopped answering, a control
 *     call waits out the time-out of each of its register writes: on one
 *     machine, the register writes timing out, a same-format EKRSetROIFormat
 *     during video took 29 to 35 s on EKR807MC Pro, EKR819MM Mini and EKR853MC
 *     Pro, 10 s on EKR803MC and 3 s on EKR856MM. A close ends such a call: it
 *     makes no further request and answers EKR_ERROR_NOT_OPEN once its request
 *     under way has timed out and, where it was stopping the video for its
 *     change, that capture has ended (see "Threads"), which is the capture
 *     thread's request under way, its end making no further request (above).
 *     On one machine, every request timing out, a close that came 0.7 s into
 *     such a set ended it 0.33 to 0.50 s after the close began (EKR803MC,
 *     EKR807MC Pro, EKR819MM Mini, EKR853MC Pro, EKR853MC-Cool, EKR856MM; 2
 *     closes each), and the close took 0.40 to 0.42 s on EKR819MM Mini,
 *     0.52 to 0.53 s on EKR856MM, 1.35 to 1.45 s on EKR807MC Pro, EKR853MC
 *     Pro and EKR853MC-Cool and 16.6 to 16.9 s on EKR803MC (its power-down:
 *     16 register changes, each a read and a write that wait out their
 *     time-outs). The read waiting meanwhile returned at once, and a call
 *     begun during the close answered EKR_ERROR_NOT_OPEN at once.
 *   - EKRGetNumOfConnectedCameras, EKRGetCameraProperty, EKROpenCamera,
 *     EKRInitCamera and EKRSetID take longer than other calls: they check,
 *     open or program cameras or write a camera's flash (see each call).
 *   - EKRStartVideoCapture and EKRStartExposure start the capture thread and
 *     return (on one machine in under 1 ms). In a trigger camera mode they
 *     return only once that thread has started the camera's stream and the
 *     camera is ready for a trigger (on one machine 55 to 130 ms after they
 *     were called, 135 to 157 ms on EKR801MM and 256 to 285 ms on EKR852MM
 *     Pro; with more busy threads than processors up to 0.36 s): a soft
 *     trigger (EKRSendSoftTrigger) sent once such a call has returned brings its
 *     frame, and an external trigger is taken from then on. So do the calls
 *     that start a trigger capture again: EKRSetROIFormat during it and the
 *     controls that restart it (above). On one machine a soft trigger sent at
 *     once after each such call brought its frame in 3,028 of 3,028 tries on
 *     the 13 cameras. A camera that does not become ready fails such a call:
 *     where it does not take a request of the set-up (the USB reset, stopping
 *     and starting its stream, its endpoint) or leaves one unanswered for
 *     1 s (time in which a busy machine ran none of the program's threads
 *     does not count, save up to 20 ms of each such pause: on one machine a
 *     program stopped for 1.5 s while the reset was under way still
 *     started), the call answers EKR_ERROR_FAILED
 *     and leaves no capture running
 *     (EKRSetROIFormat has set the region). The 1 s does not bound a call
 *     whose thread is still inside the set-up's USB reset: before it
 *     answers, the call stops that capture, which waits for the thread, and
 *     libusb gives a reset no time-out of its own, so the call waits until
 *     the operating system has reset the camera's port and found the camera
 *     again, or given up (a stop or a close that comes meanwhile waits for
 *     that too). A stop from another thread ends the wait at once and the
 *     capture stays stopped: a start answers EKR_ERROR_FAILED, a change
 *     EKR_OK (it is made, see "Threads"); a close ends it likewise
 *     (EKR_ERROR_NOT_OPEN), and the thread makes no further request of the
 *     set-up once told to stop. On one machine, with more busy threads than
 *     processors, the camera answering nothing from the set-up's USB reset
 *     on, 2 rounds on each of the 48 trigger cameras: EKRStartVideoCapture
 *     answered EKR_ERROR_FAILED after 0.25 to 1.18 s, half of them within
 *     0.39 s (EKR852MM Pro 0.26 and 0.29 s, EKR807MC Pro 0.55 s, EKR853MM
 *     Pro 0.55 and 0.67 s), a same-format EKRSetROIFormat during video after
 *     1.23 to 2.31 s, half of them within 1.55 s; with EKRStopVideoCapture
 *     sent from another thread 100 ms after the start, the start answered
 *     within 19 ms of the stop's start on every camera, half of them within
 *     0.1 ms, and the stop took 0.16 to 0.83 s; with the stop sent as the
 *     reset came, the start answered within 9.3 ms of the stop's start in 94
 *     of 96 rounds (on EKR853MC-Cool and EKR853MM Pro once each after 0.16
 *     and 0.52 s; in 74 more rounds on four 853 cameras always within 1 ms)
 *     and the stop took 0.01 to 0.90 s; with a close as the reset came, the start
 *     answered within 8 ms and the close took up to 0.3 s, on the cameras
 *     with a cooler 1.0 to 2.1 s. Once the camera answered again, a new
 *     start answered EKR_OK and its trigger brought its frame: the start
 *     took 0.06 to 0.81 s, half of them within 0.11 s, 0.3 s or more in 39
 *     of 384 starts (27 of them after a stop 100 ms into the failed start).
 *     On one machine, in 2,223 rounds of random calls from four threads
 *     (starts, stops, format and control changes, reads, soft triggers, closes)
 *     on 53 cameras (every kind of capture thread and every camera with a
 *     trigger input), 470 of them with the camera falling silent, the calls
 *     under way when a close began had returned within 1.05 s of its start
 *     while the camera answered and within 3.9 s while it was silent (on
 *     EKR856MM, whose stop waits for the frame under way; on the others within
 *     2.7 s), and the closes took up to 1.14 s, on a silent camera up to 3.9 s
 *     (EKR803MC up to 17 s, its power-down; for a camera silent from before the
 *     start see the item on EKRStopVideoCapture above).
 *     EKRPulseGuideOn and EKRPulseGuideOff switch a guide line
 *     and return: the caller times the pulse.
 *   - Any call may first wait for another thread's call that holds the same
 *     lock of the camera (a close that begins ends that wait, see
 *     "Threads"). Besides, the calls that read or change the camera's
 *     settings (the control getters and setters, EKRSetROIFormat,
 *     EKRGetROIFormat, the settings saved at a stop) share one register lock
 *     with each other and with the camera's own threads (automatic exposure,
 *     gain and white balance, the cooler, the capture). It is mostly held
 *     for an exchange or a few with the camera (milliseconds), but longer
 *     here, and any of them may wait as long:
 *     - on the 818 cameras and EKR808MM Mini while the sensor clock changes
 *       at EKR_OVERCLK (where the camera takes it) or EKR_HIGH_SPEED_MODE:
 *       twice the exposure plus 10 ms (the exposure is then at most 0.1 s,
 *       so up to about 0.21 s). On the 818 cameras the clock also changes
 *       when the exposure crosses 0.1 s (set by a call or by automatic
 *       exposure, or at the end of a long exposure): 0.2 s going above,
 *       twice the new exposure plus 10 ms going below; and on EKR818MC and
 *       EKR818MM at EKRSetROIFormat. On the 818 cameras and EKR808MM Mini a
 *       stop or a close that begins meanwhile ends the wait of twice the
 *       exposure (the frame under way is no longer waited for), so neither
 *       waits it out;
 *     - while a call sets EKR_GAMMA (on EKR854MC and EKR855MC also EKR_WB_R
 *       or EKR_WB_B, a call or the automatic white balance) and an image
 *       getter is converting its frame to the output format: until that
 *       one conversion ends, which takes the longer the larger the image
 *       and the busier the machine (on one machine a full RGB24 image of
 *       EKR824MC Pro, 61 megapixels, took 0.03 to 0.08 s to read, 0.1 to
 *       0.13 s into a buffer the program had not written before; of 64
 *       sets of EKR_GAMMA during such video none waited 0.1 s (the longest
 *       0.08 s), and with more busy threads than processors 2 and 7 of 64
 *       did, the longest 0.16 s);
 *     - while EKRSetROIFormat, EKR_HIGH_SPEED_MODE or EKR_HARDWARE_BIN
 *       reprograms the sensor: up to about 0.15 s.
 *     The image getters take their frame without that lock, so they wait for
 *     none of this (on one machine reads of EKR808MM Mini with a wait time of
 *     0 took at most 5.6 ms while sets of EKR_HIGH_SPEED_MODE held the lock
 *     0.21 s each). While one converts its frame it may wait for the gamma or
 *     colour tables it converts with to be replaced: by a call that sets
 *     EKR_GAMMA (on one machine such a set took 0.9 to 1.9 ms) or, on EKR854MC
 *     and EKR855MC, EKR_WB_R or EKR_WB_B, or by their automatic white balance,
 *     which holds the tables while it converts a frame of its own (on one
 *     machine full-frame RGB24 reads of buffered frames took up to 10 ms with
 *     it on, under 1 ms with it off).
 *
 * Waiting for frames
 *   EKRStartVideoCapture returns at once, in a trigger camera mode once the
 *   capture thread has reset the camera's USB device and started the sensor
 *   and the stream (see "Blocking"), which the thread does after the call
 *   returned in the other modes (about 0.1 s, up to 0.3 s on some cameras).
 *   The first frame follows after one exposure, or one frame time where that
 *   is longer, and its time on the link (a full RAW16 frame takes a few tenths
 *   of a second on USB 3, more on a USB 2 port). Exposures of a second and
 *   more are timed frame by frame and may add a few hundred milliseconds to
 *   each frame, and up to about a second to the first frame and to a single
 *   exposure (a 3 s exposure on EKR854MC: 3.9 s to the first frame or the end
 *   of a single exposure, then a frame every 3.2 s; on EKR807MC Pro 3.1 s,
 *   then every 3.05 s; see also EKR_EXPOSURE). EKR818MC and EKR818MM throw
 *   their first frame away: their first image comes after two exposures (three
 *   frames in the short-exposure video described below). They do so at every
 *   start of video, also where a change restarts the video in the same format
 *   (see "Threads"): each such restart loses one or two frames, which
 *   EKRGetDroppedFrames does not count (on one machine, in 10 ms video at
 *   320 x 240, 86 frames a second, with a read always waiting, same-format
 *   EKRSetROIFormat calls 250 ms apart lost 100 of the frames the camera
 *   sent whole in 100 calls on each of the two, the video sending 61 frames
 *   a second meanwhile, and calls 173 ms apart 200 in 200 at 50 frames a
 *   second; with more busy threads than processors 100 in 100 calls 250 ms
 *   apart at 54 frames a second, 200 in 200 calls 173 ms apart at 42 to 45;
 *   a frame the camera had begun when a call stopped the video is lost on
 *   top of these). No call
 *   gives the frame time, the time the sensor takes to read the region out. It
 *   grows with the rows read (height x bin) and, on many cameras, with the
 *   bytes of a frame (twice as many in RAW16) and as EKR_BANDWIDTH is lowered;
 *   how much, and the sensor's own shortest frame, differ by model. A program
 *   measures it as the time between two frames of a running video whose
 *   exposure is shorter. Wait at least 2 x (the exposure or the frame time,
 *   the longer) + 1000 ms for the first frame; until the frame time is known,
 *   wait with -1, which ends only when a frame comes, the video stops or
 *   changes (see "Threads"), the capture ends or the camera closes (so another
 *   thread can end it). The library drops a frame that arrives while both
 *   buffered frames are unread, or broken (both counted by
 *   EKRGetDroppedFrames). EKR_ERROR_NO_IMAGE after a wait leaves the video
 *   running: call again. Except as below it takes nothing away: a frame that
 *   was late is delivered by the next call. The frames of EKR818MC, EKR818MM,
 *   EKR854MC, EKR854MM, EKR855MC, EKR856MM and EKR857MC begin with a USB 2.0
 *   head word; a frame without it is dropped and counted by
 *   EKRGetDroppedFrames. On all of them but the 854 and 855 cameras, video of
 *   exposures up to 0.1 s (EKR_EXPOSURE at most 99999) delivers a frame only
 *   once the next one has arrived with its head too. The wait for that next
 *   head starts when the frame is taken and lasts up to twice the call's wait
 *   time plus 500 ms (500 ms at a wait time of 0), and without limit at -1. A
 *   stop, a change of the video's format or a single exposure after the video
 *   ends it at once, and the call delivers the frame: it was read whole and
 *   its own head is right, and no later frame can tell more. The camera's
 *   closing ends it without a frame. A restart that keeps the format does not
 *   end it: the restarted video's first frame brings the head, on EKR818MC
 *   and EKR818MM its second. A frame whose next one does not come in that
 *   time is given up, uncounted by EKRGetDroppedFrames, and the call goes on
 *   waiting, within its wait time, for the frames after it. While frames keep
 *   coming no frame is given up, whatever the wait time. So on these cameras
 *   a call may last its wait time and one next-head wait, up to about three
 *   times its wait time plus 0.5 s (3.5 s at 1000 ms; on one machine, on
 *   EKR856MM in 10 ms video that fell silent, a read polling with 20 ms waits
 *   took 560 ms as the silence began); and when the camera falls silent, the
 *   last frame is given up, so a time-out may follow a frame that no later
 *   call delivers.
 *
 * Regions
 *   EKRSetROIFormat takes a size in output (binned) pixels and checks it in
 *   sensor pixels: the bin is one of aiBins, width x bin and height x bin lie
 *   between 1 and the sensor's size, width x bin is a multiple of 8 and
 *   height x bin is even. While the sensor bins itself (below) the output
 *   width must also be a multiple of 8 and the output height even. So on
 *   most cameras 640 x 480 fits at every bin, 644 x 480 and 640 x 481 only at
 *   bin 2 or 4 while the sensor does not bin, and no odd width at bin 3; the
 *   smallest region is 8 x 2 at bins 1 and 3, 4 x 1 at bin 2 and 2 x 1 at
 *   bin 4 (8 x 2 while the sensor bins). A size is taken as asked or refused
 *   (EKR_ERROR_BAD_SIZE), never rounded; the whole sensor divided by the bin
 *   may itself be refused.
 *   The sensor bins only at some bins, and on most cameras only with
 *   EKR_HARDWARE_BIN on; no call tells whether it bins (EKRGetControlValue
 *   gives the control's value). With the control on, the sensor bins 2 x 2
 *   at bin 2, and at bin 4 with the library binning the rest, on the 802,
 *   807, 810, 811, 812, 831, 840, 842, 847 and 848 cameras; so too, and
 *   3 x 3 at bin 3, on the 817, 824, 834, 839, 841, 843 and 853 cameras;
 *   only 3 x 3 at bin 3 on the 825, 837 and 844 cameras; 2 x 2 at bin 2 on
 *   the 805, 809, 813, 820 and 850 cameras, which offer bins 1 and 2 only.
 *   EKR801MM and EKR801MM Pro bin 2 x 2 in the sensor at bin 2, and at bin 4
 *   with the library binning the rest, whatever the control. They do not
 *   list it, and its value only follows the bin: 1 after EKRInitCamera, and
 *   after an EKRSetROIFormat that changes the bin or the image type 1 at
 *   bins 2 and 4, 0 at bins 1 and 3 (so bin 1 after bin 2 reads 0);
 *   setting it to 0 answers EKR_OK and changes nothing, setting it to 1
 *   answers EKR_OK and changes only the value read. The 821, 832 and 838
 *   cameras bin 2 x 2 at bin 2 (EKR821MC also at bin 4, the library
 *   binning the rest) only when the "HardwareBin" value in their saved
 *   settings ("What outlives a call") is on; the control then reads 1,
 *   else 0, and EKRSetControlValue changes
 *   nothing there. Other cameras never bin in the sensor, EKR801MC,
 *   EKR801MC Pro and the 849 cameras among them.
 *   Cameras with other size rules: EKR854MC, EKR854MM, EKR855MC and EKR856MM
 *   take any size within the sensor; EKR857MC, EKR818MC and EKR818MM any size
 *   whose width x height x bin x bin is a multiple of 1024; EKR806MM and
 *   EKR806MM Pro need an output height that is a multiple of 8 (at bin 2
 *   too: 640 x 484 is refused); EKR811MC and EKR811MC Pro, while the sensor
 *   bins, a width that is a multiple of 24; EKR840MC Pro at least 4 sensor
 *   rows, and while the sensor bins at least 6 output rows at bin 2 and 4 at
 *   bin 4; EKR821MC, EKR801MM, EKR801MM Pro and the 832 and 838 cameras do
 *   not apply the output rule while their sensor bins (644 x 480 at bin 2 is
 *   taken there).
 *   EKRSetStartPos takes binned pixels and multiplies them by the bin; the
 *   camera rounds the start down to its step in sensor pixels (2 to 16 by
 *   model and bin) and moves a region that would pass the sensor's edge back
 *   so that it ends there. A start so pulled back need not be on the step
 *   (EKR801MM, 320 x 240 at bin 2: x 3831 gives 3824, 7648 sensor columns,
 *   where its step is 12). EKRGetStartPos gives the start kept divided by the
 *   bin, rounded down. EKR812MC, EKR812MC Pro, EKR849MC and EKR849MC Pro
 *   round no start: they keep it as asked, only pulled back from the edge,
 *   and EKRGetStartPos reports it so ((3, 3) reads back (3, 3) at every
 *   bin), while the sensor places its window apart from it (except while the
 *   812's sensor bins: its FPGA then cuts the region out): at a column
 *   rounded down to a multiple of 12 (every start column below 48 gives the
 *   first column on the 812, every one below 60 column 48 on the 849), and
 *   at the top row for every start row below 176, from there at the row
 *   asked (812: rounded down to even). A new region may move the start: set
 *   the start after EKRSetROIFormat and read it back.
 *
 * Colour
 *   iBayerPattern is the layout of the sensor's top-left 2 x 2 cell; it never
 *   changes. It means something only when bColor is set: several mono
 *   cameras (EKR806MM, EKR819MM and EKR853MM among them) report a non-zero
 *   value. Every colour camera's start step is even, so a region keeps that
 *   layout at every bin, in RAW8 and in RAW16, with these exceptions.
 *   EKR830MC Pro rounds no start column: an odd one swaps the layout. The
 *   812 and 849 cameras round no start ("Regions"); their window starts at
 *   an even column whatever the start, and at an even row except on the 849
 *   at bin 1, where an odd start row of 177 or more swaps the layout. EKR854MC,
 *   EKR855MC and EKR857MC centre a new region without rounding, and they and
 *   EKR818MC may pull a region of odd size back to an odd start: use even
 *   sizes and set an even start after EKRSetROIFormat. In hardware bin 3 on
 *   the colour 817, 824, 834 and 843 cameras the layout may depend on the
 *   start column. EKR_FLIP mirrors the image after the read-out: a mirrored
 *   even width turns RGGB into GRBG, a mirrored even height RGGB into GBRG
 *   (the library's own RGB24 and Y8 conversion allows for it).
 *   EKR_MONO_BIN on a colour camera makes the library's software binning
 *   bin across the colours, so that its result is no mosaic (RGB24 and Y8
 *   are still converted from it as from one). It acts only where the
 *   library bins: at bin 1, and at a bin the sensor bins whole ("Regions"),
 *   the image stays a mosaic; at bin 4 where the sensor bins 2 x 2, the
 *   library's binning of the rest crosses the colours.
 *   Software binning adds the binned samples of an 8-bit image (RAW8, and
 *   before conversion RGB24 and Y8) and clips the sum at 255, so a mean
 *   sample above 255 / (b x b), b the bin the library does, comes out white
 *   (a mean of 64 already at bin 2); of a RAW16 image it takes the mean.
 *   Which samples: counting columns and rows of the frame the library bins
 *   from 0 at its top left, output pixel (x, y) of a mono camera, or of a
 *   colour camera with EKR_MONO_BIN, takes the b x b block from column b x
 *   and row b y. A colour camera keeps the mosaic: it takes b x b samples
 *   of the output pixel's own colour, every second column and row, starting
 *   at the first sample of that colour from column b x and row b y. So at
 *   bin 2 an even output row y takes rows 2y and 2y + 2, an odd one rows
 *   2y + 1 and 2y + 3; at bin 3 row y takes rows 3y, 3y + 2 and 3y + 4; at
 *   bin 4 an even row y takes rows 4y, 4y + 2, 4y + 4 and 4y + 6, an odd one
 *   rows 4y + 1 to 4y + 7 likewise; columns alike. The samples thus reach
 *   into the neighbouring output pixels' blocks. In the last two output
 *   columns (the last one when the width is odd) an odd column starts 2
 *   sample columns earlier at bins 2 and 3, 4 at bin 4, samples past the
 *   frame's edge are left out, and an 8-bit pixel is b x b times the mean
 *   (rounded down) of the samples taken, at most 255; rows alike.
 *
 * RAW16 values
 *   Each pixel is a little-endian 16-bit word in which the sensor's sample of
 *   iADCBits bits stands at the top: the sample is value >> (16 - iADCBits),
 *   and full scale is near 65535 at every bit depth. Cameras with an FPGA
 *   send their words aligned so, and the library passes them on; for the
 *   cameras without one the library aligns the controller's words itself.
 *   Do not count on the lower 16 - iADCBits bits being zero: software
 *   binning (in RAW16 the mean of the binned samples; 8-bit images take
 *   their sum, see "Colour"), a gamma other than 50, hot-pixel and hot-line
 *   repair and some cameras' own data put values there. The words of
 *   EKR856MM carry 10 significant bits although it reports 12. Dark
 *   subtraction and the time stamp touch 8-bit images only; flips only move
 *   pixels. A camera whose aiImageTypes does not list
 *   EKR_IMG_RAW16 may still accept it, without these promises (EKR854MM then
 *   delivers values 0 to 1023).
 *
 * What outlives a call
 *   Settings are kept per model, not per camera: in ~/.KPL/EKRconfig.xml
 *   (~ is $HOME, or the user's home directory where HOME is unset or not
 *   an absolute path), in a section named for the model. The name is
 *   mostly szName without "KPL ", a space written "_" or, on some models,
 *   "-" (EKR807MC_Pro for "KPL EKR807MC Pro", EKR853MC-Pro for "KPL
 *   EKR853MC Pro"), but szName does not determine it: the "-Cool" models
 *   use "-C" (EKR847MC-C for "KPL EKR847MC-Cool", but EKR844MC for "KPL
 *   EKR844MC-Cool"), several models whose szName has no "DDR" add "-DDR"
 *   (EKR802MC-DDR for "KPL EKR802MC"; of the two models named "KPL
 *   EKR832MM" one uses EKR832MM, the other EKR832MM-DDR), and "KPL
 *   EKR808MM", "KPL EKR808MC" and "KPL EKR858MC Pro" use EKR822MM, EKR822MC
 *   and EKR815MC-Pro. No call gives the name: a program finds its camera's
 *   section as the one that the first save of that camera's settings adds to
 *   the file (a section's "date" attribute is the local time it was added). A
 *   save adds nothing where the section is there already, and the two models
 *   named "KPL EKR832MM" show no difference to the calls (properties,
 *   controls, their ranges and starting values are the same); with both their
 *   sections in the file, a program finds its camera's section by a change:
 *   it sets a control the settings keep (say EKR_AUTO_EXP_TARGET_BRIGHTNESS)
 *   to a value neither section holds, has the settings saved (below) and
 *   compares the file with a copy from before: the section that changed is
 *   its camera's. All cameras of one section share it; of two such cameras
 *   the one that saves last wins. They hold the controls (exposure, gain,
 *   offset, white balance, bandwidth, flips, the auto flags and auto-exposure
 *   limits, target temperature, hardware bin, high speed, ...), the
 *   dark-frame file with its switch and the debug switch; not the region,
 *   bin, image type, gamma, mono bin or the cooler's switch.
 *   A camera is loaded from them when EKROpenCamera opens it (so is a camera
 *   that EKRGetCameraProperty opens for a moment), and EKRInitCamera applies
 *   them. Each such load also writes the file anew, with the same content
 *   in the library's own layout (every element on a line of its own,
 *   indented four spaces a level), when it has the camera's section.
 *   A file that TinyXML parses, within the limits below, loads, whatever
 *   else it holds (comments with any bytes, processing instructions, a
 *   DOCTYPE, CDATA, other programs' sections), and a save keeps the rest of
 *   it. A file TinyXML cannot parse is ignored: its cameras start from
 *   their defaults, and the next save replaces it by a file that holds only
 *   the saving camera's section; so is a file larger than 1 MiB (1,048,576
 *   bytes), with elements nested deeper than 32 levels or with more than 16
 *   attributes on an element. The library itself writes no file larger
 *   than 1 MiB: where its layout would take a compact file past that
 *   (940,591 bytes would become 1,183,464), a load leaves the file as it
 *   is, and so does a save, whose values are then not kept. Each value is
 *   held to its control's lMin .. lMax; a saved
 *   exposure above 100 ms comes back as 100 ms, and EKR818MC and EKR818MM
 *   take no saved exposure at all: they start at 33 ms. A saved dark is
 *   loaded again (see EKREnableDarkSubtract); a saved debug switch that is
 *   on turns debug lines on for the whole process.
 *   Only two moments save them: stopping a running video or trigger capture
 *   (EKRStopVideoCapture, EKRStopExposure, EKRCloseCamera, and the stop and
 *   restart of EKRSetROIFormat, EKR_HARDWARE_BIN or EKR_HIGH_SPEED_MODE
 *   during video), and EKRCloseCamera of a camera whose last capture was a
 *   single exposure. So a control changed, or a dark enabled, after a video
 *   has stopped, or in a program that never captures, is lost at close; so
 *   is everything when a program ends without EKRCloseCamera. To start from
 *   the model's defaults, delete its section (or the file) while no program
 *   has one of its cameras open.
 *
 * Log and standard output
 *   Debug lines are off until EKREnableDebugLog turns them on, or a camera
 *   whose saved debug switch is on is loaded. Each then goes to standard
 *   error and to the log, ~/.KPL/ekrcamerasdk/ekrcamerasdk.log. The log
 *   starts at the first debug line, or at the first EKRGetDebugLogPath if
 *   that comes earlier; it never starts while debug lines stay off and
 *   EKRGetDebugLogPath is not called. Whether or not debug lines are on, the
 *   library writes these lines to standard output (through stdio's stdout),
 *   and no others. When the log starts, once in a process (HOME standing
 *   for the home directory):
 *     the filepath is : HOME/.KPL
 *     the log file path is : HOME/.KPL/ekrcamerasdk
 *     failed to create directory
 *     the log is : HOME/.KPL/ekrcamerasdk/ekrcamerasdk.log
 *     the log file is not safe to write: (the same path)
 *   "failed to create directory" comes whenever the directory cannot be
 *   made, and so at every start once it exists (from the second run on):
 *   nothing failed then. The last line comes only when that directory or
 *   the log file is not the user's own (or is a symbolic link); nothing is
 *   logged then. When no ~/.KPL can be used, the start writes one line
 *   instead, and the log path stays empty:
 *   - "get home path err" when no home directory is found (HOME is unset
 *     or not an absolute path, and the user's password entry has no
 *     absolute home directory), when the home directory does not exist or
 *     is not a directory (a symbolic link to one will do), or when its
 *     path, trailing slashes left out, is 187 bytes or longer;
 *   - "mkdir err" when the home directory exists but ~/.KPL does not and
 *     cannot be made in it (no write access, a read-only file system, or
 *     one that takes no new directories, as /proc);
 *   - "chmod error: HOME/.KPL" when ~/.KPL exists (even as a symbolic link
 *     to nothing) but is not a directory owned by the user, or write access
 *     of its group or others to it cannot be taken away.
 *   Every dark file opened (EKREnableDarkSubtract, or a saved dark loaded
 *   by EKROpenCamera or EKRGetCameraProperty) writes "bmpheader size=14",
 *   also when the file is then refused, and "bmpinfo size=40" once its
 *   first two bytes are "BM".
 *   A program whose standard output carries its own data should send these
 *   lines elsewhere. Standard error gets, besides debug lines, "failed to
 *   get device descriptor" when EKRGetNumOfConnectedCameras cannot read a
 *   USB device's descriptor.
 */
#ifndef EKRCAMERA2_H
#define EKRCAMERA2_H

#if defined(EKR_BUILDING_LIBRARY)
#define EKR_API __attribute__((visibility("default")))
#else
#define EKR_API
#endif

/* ---- Records and enums ------------------------------------------------ */

typedef enum EKR_BOOL {
    EKR_FALSE = 0,
    EKR_TRUE = 1
} EKR_BOOL;

/* Colour-filter layout of the top-left 2x2 cell. */
typedef enum BayerPattern {
    EKR_BAYER_RGGB = 0,
    EKR_BAYER_BGGR = 1,
    EKR_BAYER_GRBG = 2,
    EKR_BAYER_GBRG = 3
} BayerPattern;

/* Output image formats; EKR_IMG_LIST_END ends a list of them.
 * RAW8: 1 byte a pixel, the sensor's samples (the colour mosaic of a colour
 * camera). RGB24: 3 bytes a pixel in the order blue, green, red. RAW16: 2 bytes
 * a pixel, a 16-bit sample, little-endian. Y8: 1 byte a pixel, grey (the
 * luminance on a colour camera). */
typedef enum EKR_IMG_TYPE {
    EKR_IMG_RAW8 = 0,
    EKR_IMG_RGB24 = 1,
    EKR_IMG_RAW16 = 2,
    EKR_IMG_Y8 = 3,
    EKR_IMG_LIST_END = -1
} EKR_IMG_TYPE;

/* Guide-port directions (the value is sent to the camera). */
typedef enum GuideD {
    EKR_GUIDE_Y_PLUS = 0,
    EKR_GUIDE_Y_MINUS = 1,
    EKR_GUIDE_X_PLUS = 2,
    EKR_GUIDE_X_MINUS = 3
} GuideD;

/* Controls. A control's value (EKRGetControlValue, EKRSetControlValue) and
 * the lMin, lMax and lDefault of its caps are in the unit given here;
 * a switch is 0 (off) or 1 (on).
 *   EKR_GAIN: the camera's gain steps (see fElectronsPerADU).
 *   EKR_EXPOSURE: microseconds. On EKR854MC, EKR854MM, EKR855MC, EKR856MM and
 *     EKR857MC the library times a long exposure itself, in a cycle that
 *     takes longer than the exposure: on the 854 and 855 cameras from about
 *     1.1 s at full frame (the limit changes with the region), on EKR857MC
 *     above about 11.2 s at any region, on EKR856MM above 16383 rows of its
 *     sensor. Such a row lasts the region's width x bin + 244 clocks of the
 *     sensor, which runs at 48 or 24 MHz: EKR_BANDWIDTH 2 and
 *     EKR_HIGH_SPEED_MODE 1 set 48 MHz, EKR_BANDWIDTH 1,
 *     EKR_HIGH_SPEED_MODE 0 and the image type RAW16 set 24 MHz (RAW8 after
 *     RAW16 keeps it), the last of them counting, whatever the two controls
 *     read; a camera starts at the clock of its saved settings, else at
 *     48 MHz. So EKR856MM times an exposure at full width from about 0.52 s
 *     at 48 MHz and 1.04 s at 24 MHz, at a width of 640 from about 0.30 s at
 *     48 MHz. One set while no capture runs leaves the camera in that cycle,
 *     even if a shorter exposure is set afterwards, until a capture has run
 *     one: the next single exposure or video starts with it, and its first
 *     image comes about 1 s late (2.4 s on EKR857MC). The library leaves the
 *     cycle only once that image has come, and the camera has then begun its
 *     next frame as the cycle set it: in video that frame comes late too
 *     (measured 0.6 s on EKR854MC and EKR856MM, 1.8 s on EKR857MC), and where
 *     EKR856MM and EKR857MC deliver a frame only once the next has come
 *     (exposures up to 0.1 s, see "Waiting for frames") their first frame
 *     comes with it: 1.6 s late on EKR856MM, 4.3 s on EKR857MC. Measured on
 *     EKR854MC: a 1 s single exposure took 2.05 s instead of 1.01 s, the
 *     first frame of a 1 s video came after 2.06 s instead of 1.01 s.
 *   EKR_GAMMA: 1 .. 100; 50, the start, leaves the image as it is, lower
 *     values darken it, higher ones brighten it. No camera lists it, every
 *     camera takes it: the library applies it to the images.
 *   EKR_WB_R, EKR_WB_B: the red and the blue weight of the white balance,
 *     in the camera's own steps (colour cameras).
 *   EKR_OFFSET: the black level, in the camera's own steps.
 *   EKR_BANDWIDTH: the percentage of the USB data rate the camera may use.
 *   EKR_OVERCLK: over-clocking in percent.
 *   EKR_TEMPERATURE: the sensor's temperature in tenths of a degree Celsius
 *     (215 is 21.5 degrees), read only. Its caps say "degrees Celsius", but
 *     lMin -500 and lMax 1000 are tenths too, and lDefault 20 means nothing.
 *   EKR_FLIP: 0 none, 1 left-right, 2 top-bottom, 3 both.
 *   EKR_AUTO_EXP_MAX_GAIN: the highest gain (gain steps) automatic gain
 *     goes to.
 *   EKR_AUTO_EXP_MAX_EXP_MS: the longest exposure automatic exposure goes
 *     to, in milliseconds.
 *   EKR_AUTO_EXP_TARGET_BRIGHTNESS: the mean pixel value, on a scale of
 *     0 .. 255, that automatic exposure and gain aim at.
 *   EKR_HARDWARE_BIN, EKR_HIGH_SPEED_MODE, EKR_COOLER_ON, EKR_MONO_BIN,
 *     EKR_FAN_ON, EKR_ANTI_DEW_HEATER: switches. The 818 cameras and
 *     EKR808MM Mini change their sensor clock only at exposures up to
 *     99,999 us: from 100,000 us on, switching EKR_HIGH_SPEED_MODE on
 *     answers EKR_ERROR_FAILED and leaves it off (set it before a longer
 *     exposure); switching it off is always taken.
 *   EKR_COOL_POWER_PERC: the cooler's power in percent, read only.
 *   EKR_TARGET_TEMP: the cooler's target in whole degrees Celsius.
 *   EKR_PATTERN_ADJUST: the camera's own steps.
 *   EKR_FAN_SPEED_ADJUST, EKR_POWER_LED_BRIGHT: 0 .. 255, as the camera
 *     reports them (0 on a camera without them).
 *   EKR_USB_HUB_RESET: any value set switches the power of the camera's
 *     built-in USB hub off and on again; the value read is 1 while the hub
 *     has power.
 *   EKR_GPS_SUPPORT: 1 when the camera has a GPS unit, read only.
 *   EKR_GPS_START_LINE, EKR_GPS_END_LINE: the sensor row
 *     (0 .. iMaxHeight - 1) whose read-out the GPS unit times.
 *   EKR_ROLLING_INTERVAL: the time from one sensor row's read-out to the
 *     next, in microseconds, read only.
 * lDefault is the model's nominal value, not the one a camera starts with.
 * A camera starts from its model's saved settings (see "What outlives a
 * call"), and even without them some controls start elsewhere:
 * EKR_BANDWIDTH on auto at 100 (80 or 60 on some models, on EKR857MC 80
 * without auto) with lDefault 50, EKR_AUTO_EXP_MAX_EXP_MS at 30000 (at
 * lMax where that is lower) with lDefault 100, EKR_OFFSET of EKR808MM Mini
 * at 200 with lDefault 100; EKR_TEMPERATURE, EKR_FAN_SPEED_ADJUST,
 * EKR_POWER_LED_BRIGHT and EKR_USB_HUB_RESET (lDefault 255, outside its
 * 0 .. 1) give what the camera reports. Read the starting value with
 * EKRGetControlValue. */
typedef enum EKR_CONTROL_TYPE {
    EKR_GAIN = 0,
    EKR_EXPOSURE = 1,
    EKR_GAMMA = 2,
    EKR_WB_R = 3,
    EKR_WB_B = 4,
    EKR_OFFSET = 5,
    EKR_BANDWIDTH = 6,
    EKR_OVERCLK = 7,
    EKR_TEMPERATURE = 8,
    EKR_FLIP = 9,
    EKR_AUTO_EXP_MAX_GAIN = 10,
    EKR_AUTO_EXP_MAX_EXP_MS = 11,
    EKR_AUTO_EXP_TARGET_BRIGHTNESS = 12,
    EKR_HARDWARE_BIN = 13,
    EKR_HIGH_SPEED_MODE = 14,
    EKR_COOL_POWER_PERC = 15,
    EKR_TARGET_TEMP = 16,
    EKR_COOLER_ON = 17,
    EKR_MONO_BIN = 18,
    EKR_FAN_ON = 19,
    EKR_PATTERN_ADJUST = 20,
    EKR_ANTI_DEW_HEATER = 21,
    EKR_FAN_SPEED_ADJUST = 22,
    EKR_POWER_LED_BRIGHT = 23,
    EKR_USB_HUB_RESET = 24,
    EKR_GPS_SUPPORT = 25,
    EKR_GPS_START_LINE = 26,
    EKR_GPS_END_LINE = 27,
    EKR_ROLLING_INTERVAL = 28
} EKR_CONTROL_TYPE;

/* Capabilities of one control, values in the unit given at
 * EKR_CONTROL_TYPE. EKRSetControlValue clamps a value to lMin .. lMax. */
typedef struct _EKR_CONTROL_CAPS {
    char szName[64];                /* zero-terminated control name */
    char szDesc[128];               /* zero-terminated description */
    long lMax;                      /* highest value */
    long lMin;                      /* lowest value */
    long lDefault;                  /* nominal value, not the start */
    EKR_BOOL bAutoCapable;          /* the control has an automatic mode */
    EKR_BOOL bSettable;             /* EKR_FALSE: read only */
    EKR_CONTROL_TYPE eControl;      /* the control type of this list entry */
    char reserved[32];              /* not written */
} _EKR_CONTROL_CAPS;

/* Properties of a camera. fElectronsPerADU is the model's electrons per
 * ADU at gain 0 divided by the amplification of the current gain, a gain
 * step counting as 0.1 dB (on the EKR818 models a step of their own gain
 * ladder); 0 where the model gives no figure (EKR803MC, EKR803MM,
 * EKR854MC, EKR854MM, EKR855MC, EKR856MM, EKR857MC). */
typedef struct _EKR_CAMERA_INFO {
    char szName[64];                /* model name, as "KPL EKR807MC Pro" */
    int iCameraID;                  /* the ID the other calls take */
    int iMaxHeight;                 /* sensor height in pixels (bin 1) */
    int iMaxWidth;                  /* sensor width in pixels (bin 1) */
    EKR_BOOL bColor;                /* colour sensor */
    BayerPattern iBayerPattern;     /* colour-filter layout; only with bColor */
    int aiBins[16];                 /* bins (1: none), end at the first 0 */
    EKR_IMG_TYPE aiImageTypes[8];   /* image types, end at EKR_IMG_LIST_END */
    double dPixelUm;                /* pixel size in micrometres */
    EKR_BOOL bShutter;              /* always EKR_FALSE */
    EKR_BOOL bGuidePort;            /* guide port (EKRPulseGuideOn) */
    EKR_BOOL bCooler;               /* cooler and its controls */
    EKR_BOOL bHostUSB3;             /* the camera sits on a USB 3 port */
    EKR_BOOL bDeviceUSB3;           /* the camera is a USB 3 device */
    float fElectronsPerADU;         /* at the current gain; 0: unknown */
    int iADCBits;                   /* bit depth of the sensor's converter */
    EKR_BOOL bTriggerCapable;       /* trigger camera modes exist */
    char reserved[16];              /* not written */
} _EKR_CAMERA_INFO;

/* Result codes. */
typedef enum EKR_ERROR_CODE {
    EKR_OK = 0,
    EKR_ERROR_BAD_INDEX = 1,        /* scan index outside the last enumeration */
    EKR_ERROR_BAD_ID = 2,           /* camera ID outside 0..255 or not bound to a device */
    EKR_ERROR_BAD_CONTROL = 3,      /* control index or type refused */
    EKR_ERROR_NOT_OPEN = 4,         /* camera not open, or being closed */
    EKR_ERROR_OPEN_FAILED = 5,      /* the device could not be opened */
    EKR_ERROR_BAD_PATH = 6,         /* dark-frame path unusable */
    EKR_ERROR_BAD_FILE_FORMAT = 7,  /* dark file of wrong format or size */
    EKR_ERROR_BAD_SIZE = 8,         /* width, height or bin refused */
    EKR_ERROR_BAD_IMAGE_TYPE = 9,   /* image type outside 0..3 */
    EKR_ERROR_BAD_START_POS = 10,   /* start position refused */
    EKR_ERROR_NO_IMAGE = 11,        /* no image within the wait, or none to read */
    EKR_ERROR_CAPTURE_RUNNING = 12, /* camera mode change while capture runs */
    EKR_ERROR_SMALL_BUFFER = 13,    /* the caller's buffer is too small */
    EKR_ERROR_VIDEO_RUNNING = 14,   /* single exposure refused during video */
    EKR_ERROR_EXPOSURE_RUNNING = 15,/* video refused during a single exposure */
    EKR_ERROR_FAILED = 16,          /* general failure */
    EKR_ERROR_BAD_MODE = 17,        /* camera mode out of range or not supported */
    EKR_ERROR_GPS_UNSUPPORTED = 18, /* no GPS unit, or no line interval */
    EKR_ERROR_GPS_VERSION = 19,     /* GPS unit older than version 1 */
    EKR_ERROR_GPS_REGISTER = 20,    /* a GPS register access failed */
    EKR_ERROR_GPS_LINE_RANGE = 21,  /* GPS line selector or line out of range */
    EKR_ERROR_GPS_BAD_DATA = 22     /* GPS block invalid */
} EKR_ERROR_CODE;

/* State of a single exposure. */
typedef enum EKR_EXPOSURE_STATE {
    EKR_EXP_IDLE = 0,
    EKR_EXP_WORKING = 1,
    EKR_EXP_SUCCESS = 2,
    EKR_EXP_FAILED = 3
} EKR_EXPOSURE_STATE;

/* The user-settable ID kept in the camera's flash; also the serial number.
 * Eight bytes of any value, not a text (the serial number is usually shown
 * as 16 hexadecimal digits). */
typedef struct _EKR_ID {
    unsigned char abID[8];
} _EKR_ID;

/* Camera modes: free running, or exposures started by a soft trigger or the
 * external trigger input, by edge or by level. In the level modes a level is
 * one trigger, as an edge is in the edge modes: it brings one frame, however
 * long it lasts (a soft level is raised with EKRSendSoftTrigger(EKR_TRUE)
 * and lowered with EKR_FALSE). The frame comes when the level ends, none
 * while it lasts: on one machine, with more busy threads than processors,
 * each of 208 soft levels held 0.3 s (8 on each of the 26 cameras that
 * offer the level modes, 10 ms exposures at 320 x 240 RAW8) brought no
 * frame while it was raised and its frame 0 to 83 ms after
 * EKRSendSoftTrigger(EKR_FALSE) returned, half of them within 0.1 ms. Which
 * cameras offer which modes: see EKRGetCameraSupportMode. */
typedef enum CAM_MODE {
    EKR_CAM_MODE_FREE_RUN = 0,
    EKR_CAM_MODE_SOFT_EDGE = 1,
    EKR_CAM_MODE_EXT_RISING_EDGE = 2,
    EKR_CAM_MODE_EXT_FALLING_EDGE = 3,
    EKR_CAM_MODE_SOFT_LEVEL = 4,
    EKR_CAM_MODE_EXT_HIGH_LEVEL = 5,
    EKR_CAM_MODE_EXT_LOW_LEVEL = 6,
    EKR_CAM_MODE_LIST_END = -1
} CAM_MODE;

/* Supported camera modes; the list ends at the first EKR_CAM_MODE_LIST_END. */
typedef struct _EKR_SUPPORTED_MODE {
    CAM_MODE aeModes[16];
} _EKR_SUPPORTED_MODE;

/* The two trigger outputs. */
typedef enum Trig_Output_Pin {
    EKR_TRIG_OUT_PIN_A = 0,
    EKR_TRIG_OUT_PIN_B = 1
} Trig_Output_Pin;

/* UTC date and time of a GPS-stamped image line (96 bytes). The library
 * writes only what the GPS data gives: a field it does not fill keeps what
 * the caller put there, so clear the record first. */
typedef struct _EKR_DATE_TIME {
    int iYear;                      /* the whole year, as 2024 */
    int iMonth;                     /* 1..12 */
    int iDay;                       /* 1..31 */
    int iHour;                      /* 0..23 */
    int iMinute;                    /* 0..59 */
    int iSecond;                    /* 0..59 */
    int iMillisecond;               /* 0..999 */
    int iTenthMicrosecond;          /* 0.1 us past the millisecond: 0..9999 */
    char szText[64];                /* GPS version 1 only, as below */
} _EKR_DATE_TIME;
/* szText: "2024-03-05UTC12:34:56.789012", the last six digits the
 * microseconds. */

/* Time and position of a GPS-stamped image line (184 bytes); as for
 * _EKR_DATE_TIME, fields the GPS data does not give keep their contents. */
typedef struct _EKR_GPS_DATA {
    _EKR_DATE_TIME dtTime;
    double dLatitude;               /* degrees, south negative */
    double dLongitude;              /* degrees, west negative */
    int iAltitude;                  /* tenths of a metre */
    int iSatellites;                /* number of satellites */
    char szPosition[64];            /* GPS version 1 only, as below */
} _EKR_GPS_DATA;
/* szPosition: longitude, then latitude, each in signed degrees followed by
 * its hemisphere letter, as "-71.060000W,42.360000N". */

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Exported functions.
 *
 * A camera ID is 0..255 and stays bound to the USB port its camera sits on;
 * EKRGetNumOfConnectedCameras binds and frees IDs. Every function whose first
 * argument is a camera ID answers EKR_ERROR_BAD_ID for an ID outside 0..255 or
 * not bound to a port, and then EKR_ERROR_NOT_OPEN when the camera is not
 * open or EKRCloseCamera has begun to close it, also, at once, when the call
 * was waiting then for one of the camera's locks (EKROpenCamera and
 * EKRCloseCamera excepted). After these checks a null output pointer is
 * refused with EKR_ERROR_FAILED.
 * ------------------------------------------------------------------------- */

/* Enumeration, identity, open and close. */

/* Scans USB and returns the number of supported cameras (0 when none, or when
   USB cannot be used). A camera keeps its ID while it stays on its port; a new
   one takes the lowest free ID. An open camera that has left, or does not
   answer three tries 50 ms apart, is closed. Call it before any call that takes
   a scan index or a camera ID. Returns the count, not a result code. */
EKR_API int EKRGetNumOfConnectedCameras(void);
/* Writes the supported USB product IDs into piIDs unless it is NULL and
   returns their number (pass NULL first to size the array). */
EKR_API int EKRGetProductIDs(int* piIDs);
/* 1 when the vendor and product IDs are those of a supported camera, else 0. */
EKR_API int EKRCameraCheck(int iVendor, int iProduct);
/* Properties of the camera at scan index iIndex (0 .. count-1 of the last
   EKRGetNumOfConnectedCameras; not a camera ID), EKR_ERROR_BAD_INDEX outside
   it. pInfo->iCameraID is the ID for the other calls. A camera that is not
   open is opened for this and closed again (its open result is returned on
   failure). */
EKR_API int EKRGetCameraProperty(_EKR_CAMERA_INFO* pInfo, int iIndex);
/* Properties of an open camera; electrons per ADU at the current gain. */
EKR_API int EKRGetCameraPropertyByID(int iCameraID, _EKR_CAMERA_INFO* pInfo);
/* Opens the camera's USB device; does not initialise the camera. EKR_OK also
   when it is open already. EKR_ERROR_BAD_ID when the ID is free or its port was
   not in the last scan, EKR_ERROR_FAILED for a product ID without camera class,
   EKR_ERROR_OPEN_FAILED when the device cannot be opened. A few requests; an
   open that updates a USB 2.0 camera's controller firmware takes more than a
   second. A second open of the same ID waits for the first. */
EKR_API int EKROpenCamera(int iCameraID);
/* Initialises an open camera: programs its sensor and, where it has one, its
   FPGA, then sets the full sensor in RAW8 at bin 1 and reads the serial
   number. EKR_ERROR_FAILED when the camera cannot be initialised.
   Needed before capture: until then EKRStartVideoCapture fails and the image
   getters answer EKR_ERROR_NO_IMAGE. */
EKR_API int EKRInitCamera(int iCameraID);
/* Closes the camera: ends every call waiting for an image at once
   (EKR_ERROR_NO_IMAGE) and stops capture (a call under way that stopped the
   video for a change then makes it without starting the video again), then
   waits for the calls under way, stops the camera's other threads and
   closes the device (see "Blocking" for how long). A
   call for the camera that begins once the close has begun, or that is
   waiting then for one of the camera's locks, answers EKR_ERROR_NOT_OPEN
   at once, without waiting for the call that holds the lock and without
   touching the camera: the close waits only for the calls already under
   way, which give up their own waits, make no further request to the
   camera and answer EKR_ERROR_NOT_OPEN (see "Threads"). The ID stays
   bound. EKR_OK also when the camera is not open. */
EKR_API int EKRCloseCamera(int iCameraID);

/* Controls. */

/* Builds the camera's list of controls and gives its length. Call it before
   EKRGetControlCaps: until then the list is empty. */
EKR_API int EKRGetNumOfControls(int iCameraID, int* piNumberOfControls);
/* Capabilities of the control at position iControlIndex (0 .. count-1) of that
   list, which is not a control type; EKR_ERROR_BAD_CONTROL outside it. */
EKR_API int EKRGetControlCaps(int iCameraID, int iControlIndex, _EKR_CONTROL_CAPS* pControlCaps);
/* Value and auto flag of a control (units: EKR_CONTROL_TYPE); *pbAuto is
   EKR_TRUE only while the control is in automatic mode. The answer does not
   depend on the camera's list of controls:
   - EKR_ERROR_BAD_CONTROL (*pbAuto EKR_FALSE, *plValue unchanged) for a
     type outside 0..28 and, on a camera without cooler, for
     EKR_COOL_POWER_PERC, EKR_TARGET_TEMP, EKR_COOLER_ON, EKR_FAN_ON and
     EKR_ANTI_DEW_HEATER;
   - EKR_ERROR_GPS_REGISTER (value 0) for EKR_GPS_START_LINE and
     EKR_GPS_END_LINE on EKR818MC, EKR818MM, EKR854MC, EKR854MM, EKR855MC,
     EKR856MM and EKR857MC, whose registers for them cannot be read;
   - EKR_ERROR_GPS_UNSUPPORTED (value 0) for EKR_ROLLING_INTERVAL on a
     camera that cannot tell it;
   - EKR_OK otherwise, also for a control the camera does not list: the
     value is then whatever the camera keeps for it, often 0. */
EKR_API int EKRGetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long* plValue, EKR_BOOL* pbAuto);
/* Sets a control; automatic mode only for bAuto == EKR_TRUE, which only
   gain, exposure, white balance and bandwidth take (the others ignore it).
   A value outside the control's lMin .. lMax is clamped to that range
   without an error. The answer does not depend on the camera's list of
   controls either:
   - EKR_ERROR_BAD_CONTROL for a type outside 0..28, for the read-only
     EKR_COOL_POWER_PERC, EKR_GPS_SUPPORT and EKR_ROLLING_INTERVAL, and, on
     a camera without cooler, for EKR_TARGET_TEMP, EKR_COOLER_ON, EKR_FAN_ON
     and EKR_ANTI_DEW_HEATER;
   - EKR_OK for the read-only EKR_TEMPERATURE, which does not change;
   - EKR_ERROR_GPS_REGISTER for EKR_GPS_START_LINE and EKR_GPS_END_LINE on
     the cameras named at EKRGetControlValue;
   - for any other control the camera's own answer: EKR_OK when it took the
     value, EKR_ERROR_FAILED when it refused it or could not apply it. A
     refused value changes nothing; EKR_GAIN, EKR_OFFSET and EKR_EXPOSURE
     also read back their old value when a request to the camera failed (the
     registers written before it keep what they got, except that the old
     exposure is set again: on a camera that has stopped answering such a set
     waits out its time-outs twice).
   So EKR_OK does not tell that a control did anything. The list
   (EKRGetNumOfControls) names the controls a camera offers. A control it
   does not list may still work (EKR_GAMMA on every camera; EKR_FAN_ON and
   EKR_ANTI_DEW_HEATER on most cooled cameras; the GPS lines, which go to
   the camera's registers, on all but the cameras named above), answer
   EKR_OK and keep their value (EKR_PATTERN_ADJUST, EKR_WB_R and EKR_WB_B
   on a mono camera stay 0; so does EKR_HARDWARE_BIN on many cameras,
   EKR830MC Pro among them, while on EKR801MM and EKR801MM Pro it follows
   the bin and on the 821, 832 and 838 cameras keeps what their saved
   settings hold, see "Regions"), or answer EKR_ERROR_FAILED. Set what the list
   offers (and EKR_GAMMA), and read a value back to know it was taken.
   See "Blocking" for EKR_HARDWARE_BIN and EKR_HIGH_SPEED_MODE. */
EKR_API int EKRSetControlValue(int iCameraID, EKR_CONTROL_TYPE eControl, long lValue, EKR_BOOL bAuto);

/* Region, bin and image format; start position in binned pixels. */

/* Sets the region size in binned (output) pixels, the bin and the image type;
   take the bin from aiBins and the type from aiImageTypes. A type outside
   0..3: EKR_ERROR_BAD_IMAGE_TYPE. EKR_ERROR_BAD_SIZE when the camera refuses
   the size: a bin it does not list, width x bin or height x bin beyond the
   sensor or below 1, or a size that misses the camera's alignment rules, which
   differ between models. A refused call changes nothing: the region, size,
   bin and type stay (RAW8 or Y8 too), and the size is judged before any
   capture is touched, so a video goes on without a restart and a single
   exposure under way, or its image not yet read, stays as it was. See
   "Regions" above for the rules. On success the image getters require
   width x height x bytes per pixel, and the start may have moved (some
   cameras centre a new region, others keep the start where the region still
   fits): set it afterwards. A running video is stopped around the change
   and started again; EKR_ERROR_FAILED when it cannot restart (the region
   is set). A single exposure under way, or one whose image has not been
   read, is taken again in the new format when the size, type or bin
   changes (see "Threads"), so that its image is of the format set. In a
   trigger camera mode the call returns once the capture it started again
   is ready for a trigger, so that a trigger sent from then on brings its
   frame, and takes up to about 1.2 s, on EKR801MM and
   EKR852MM Pro 1.35 s; EKR_ERROR_FAILED (the region set, the capture
   stopped) when the camera does not become ready (see "Blocking"). A stop
   that comes meanwhile holds (see "Threads"). A read waiting meanwhile in
   EKRGetVideoData goes on when the image keeps its size, type and bin: it
   gets the frames buffered before
   the change, then the restarted video's (on EKR818MC and EKR818MM not
   its first frame, thrown away uncounted), and EKRGetDroppedFrames keeps
   counting. Any other size, type or bin ends the read by the time this
   call returns, with no frame of the new format, which the next call gets
   (see "Threads" and EKRGetVideoData); a read that begins during the call
   returns an image of the size and type it began with or none. Likewise
   the frames a trigger capture left at a stop (see EKRStopVideoCapture)
   stay across a set with the same size, type and bin, and go with a set
   of another: a set back to their format brings none of them back. */
EKR_API int EKRSetROIFormat(int iCameraID, int iWidth, int iHeight, int iBin, EKR_IMG_TYPE eImgType);
/* The current region size (binned pixels), bin and image type. */
EKR_API int EKRGetROIFormat(int iCameraID, int* piWidth, int* piHeight, int* piBin, EKR_IMG_TYPE* peImgType);
/* Moves the region to start at this column and row, in binned pixels (the
   camera takes them times the bin). Never refused for its value: a negative
   coordinate counts as 0, the camera rounds the start down to its alignment
   (the 812 and 849 cameras do not) and pulls a region that would pass the
   sensor's edge back inside, to a start that need not be aligned;
   EKRGetStartPos tells the start kept. See "Regions" above.
   EKR_ERROR_BAD_START_POS only when the camera fails to take it. */
EKR_API int EKRSetStartPos(int iCameraID, int iStartX, int iStartY);
/* The start kept, in binned pixels (rounded down). On the 812 and 849
   cameras that is the start asked, while their sensor window is placed by
   steps of its own (see "Regions"). */
EKR_API int EKRGetStartPos(int iCameraID, int* piStartX, int* piStartY);
/* Frames the running capture received but could not deliver (e.g. both
   buffered frames unread, or a broken frame); 0 again once it has ended,
   and at the start of every capture but a video restarted in its format
   (EKRSetROIFormat, or a control that restarts capture), which keeps the
   count. In a trigger camera mode a wait for a trigger that a stop or such
   a restart ends drops nothing. */
EKR_API int EKRGetDroppedFrames(int iCameraID, int* piDropFrames);

/* Dark frame subtraction. */

/* Loads a dark frame and subtracts it from every 8-bit image (RAW8, Y8,
   RGB24; not RAW16) before anything else is done to it: each sensor pixel v
   becomes min(255, max(0, v - dark) + mean), mean being the dark's mean
   over the current region. The image is not merely made darker: a flat
   dark of d lifts every pixel below d to d and leaves the others, and a
   dark of 255 turns the image white. Pixels where the dark lies more than
   30 above that mean are hot: while the dark is on, each is replaced in
   every image, RAW16 too, by the mean of its neighbours of the same colour
   on its left and right (at an edge by one of them). With automatic
   exposure on at an exposure below 0.5 s nothing is subtracted (hot pixels
   are still replaced).
   The file: a BMP ("BM", 14-byte file header, 40-byte information header)
   of the sensor's full width and height at bin 1 and 8 bits a pixel,
   uncompressed. The pixels start at the offset that bytes 10..13 of the
   file give, so a palette may stand before them or not; it is not read,
   each byte is the dark's value. Each row is padded to a multiple of 4
   bytes, and the first row in the file is the top row, although the
   height is positive: the reverse of the usual BMP order (a negative
   height is refused). The dark's pixel (x, y) is the sensor's
   pixel (x, y) as a full-frame RAW8 image at bin 1 with EKR_FLIP 0 shows
   it, in the same colour mosaic. A region takes the part of the dark that
   lies under it on the sensor; a bin in software takes the dark off each
   sensor pixel before binning; while the sensor bins (EKR_HARDWARE_BIN)
   the dark is binned as the sensor bins, its pixels of one colour averaged
   (added where the sensor adds them).
   It is read once, by this call, with the caller's rights, and must be a
   regular file, named directly or through a symbolic link.
   EKR_ERROR_BAD_PATH for every path that cannot be opened, and each
   switches off a dark that was on: NULL, a path of 256 bytes or more
   (refused whole, never shortened), and a path that does not open as a
   regular file (missing, a FIFO, a directory, a device).
   EKR_ERROR_BAD_FILE_FORMAT for a file of another format or size; a dark
   that was on stays on. On success the path and the switch join the
   model's settings, which are saved only at the moments "What outlives a
   call" gives; once saved, the next open of a camera of the model loads
   the file again. Writes "bmpheader size=14" and "bmpinfo size=40" to
   standard output (see "Log and standard output"). */
EKR_API int EKREnableDarkSubtract(int iCameraID, char* pcBMPPath);
/* Stops dark frame subtraction and the replacing of the dark's hot pixels,
   and drops the loaded dark. */
EKR_API int EKRDisableDarkSubtract(int iCameraID);

/* Video. */

/* Starts video and returns at once; in a trigger camera mode starts the
   trigger capture and returns once the camera is ready for a trigger, so
   that a trigger from then on brings its frame (see "Blocking").
   EKR_OK also when capture runs already; EKR_ERROR_EXPOSURE_RUNNING during a
   single exposure; EKR_ERROR_FAILED when it cannot start (e.g. before
   EKRInitCamera, or when the camera has left) and, in a trigger camera
   mode, when the camera does not become ready for a trigger or a stop
   comes first (no capture is left running). Video started after a stop
   is a new video: no call that began waiting before takes its frames, and
   in a trigger camera mode the frames left from the last trigger capture
   (see EKRStopVideoCapture) go. */
EKR_API int EKRStartVideoCapture(int iCameraID);
/* Stops any running capture (a single exposure too) and waits until its thread
   has ended (see "Blocking"). A call waiting for a video frame returns at
   once with EKR_ERROR_NO_IMAGE (a call that finds a frame of the video
   still buffered takes it), and no frame of the stopped video comes after
   that: not the frame under way, nor one left buffered when the thread has
   ended (for a single exposure see EKRStopExposure). Not so in a trigger
   camera mode, whose frames do not come again: the frames that triggers
   brought before the trigger thread ended stay to be read by
   EKRGetVideoData, also after a change of camera mode or an
   EKRSetROIFormat with the same image size, type and bin, until the next
   EKRStartVideoCapture or EKRStartExposure begins a new capture, an
   EKRSetROIFormat sets another image size, type or bin (a set back to
   their format then brings none of them back), or the camera closes.
   A stop during a change that has stopped the video to start it again
   holds (see "Threads"). How long the stop waits for the frame under
   way differs. On EKR854MC, EKR854MM, EKR855MC,
   EKR856MM and EKR857MC it waits until that frame has arrived after the
   rest of its exposure, except in an exposure the library times (see
   EKR_EXPOSURE): the 854, 855 and 856 cameras end one of more than 1 s
   early and read out its shortened frame within about 1.5 s of the stop (a
   shorter one runs to its end first), EKR857MC ends one and gives its
   frame up. The other cameras end the frame under way at once, an
   exposure of 1 s too. On one machine a stop took 0.11 s during a 0.3 s
   exposure of EKR856MM, 0.02 to 0.03 s at 50 ms on EKR856MM and EKR857MC,
   0.22 to 0.32 s in the first 2 s exposure of full-frame video on
   EKR807MC Pro and EKR830MC Pro, and, 0.1 or 0.6 s into an exposure of
   0.999 to 1.001 s (320 x 240), 0.01 to 0.12 s on EKR832MM and EKR847MC,
   0.02 to 0.25 s on EKR807MC Pro, EKR824MC Pro and EKR830MC Pro, 0.11 to
   0.41 s on EKR843MM. In a trigger camera mode the stop takes up to about
   1 s, on EKR852MM Pro 1.13 s (see "Blocking").
   EKR_ERROR_NOT_OPEN also when the USB device was no longer open. */
EKR_API int EKRStopVideoCapture(int iCameraID);
/* Copies the oldest frame, corrected and converted to the current format, into
   pBuffer: EKR_ERROR_SMALL_BUFFER when lBuffSize is below the image size.
   Waits up to iWaitms ms (-1: no limit) for it; EKR_ERROR_NO_IMAGE when none
   came. Without running video (stopped, a single exposure, the camera gone, or
   before EKRInitCamera) it does not wait, and a wait ends at once when the
   video stops, EKR_ERROR_NO_IMAGE unless a frame of that video was still
   buffered or the call held one for the next frame's head (below), and when
   the camera closes, EKR_ERROR_NO_IMAGE. When
   EKRSetROIFormat restarts the video in another image size, type or bin,
   the wait ends by the time that call returns: with a frame of the old
   video that arrived before it stopped (see "Threads" for the frames
   EKR818MC, EKR818MM, EKR856MM and EKR857MC give), else
   EKR_ERROR_NO_IMAGE. On one machine, from
   320 x 240 to 256 x 192 RAW8 and back during video of 10 ms to 0.3 s
   exposures, such a call took 0.035 to 0.082 s on EKR801MM, EKR807MC Pro
   and EKR843MM (60 calls each), up to 0.32 s on EKR857MC and 1.00 s on
   EKR856MM (150 calls each), and in a trigger mode up to 1.17 s, on
   EKR852MM Pro 1.31 s (see
   "Blocking"); each waiting read had returned by then. A restart in the
   same format does not end the wait. It takes only frames of
   the video that ran when it began (see "Threads").
   On EKR818MC, EKR818MM, EKR856MM and EKR857MC, video of exposures up to
   0.1 s also waits for the next frame's head, up to 2 x iWaitms + 500 ms
   from when it takes a frame (without limit at -1), and gives up a frame
   whose next one has not come by then: a call may last up to about
   3 x iWaitms + 0.5 s, and a time-out may follow a frame given up when
   the camera falls silent; a stop or a change of format ends that wait
   with the frame (see "Waiting for frames" above). */
EKR_API int EKRGetVideoData(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms);
/* EKRGetVideoData, then fills *pGPSData with the time and position of the
   frame (from the frame or the camera's registers, by the GPS unit's format).
   The record may stay unchanged or partly filled without valid GPS data: the
   result does not tell. */
EKR_API int EKRGetVideoDataGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize, int iWaitms,
                               _EKR_GPS_DATA* pGPSData);

/* Guide port. */

/* Switches the guide line of a direction on (off); a direction outside 0..3
   drives direction 0. Sends one request and returns: the caller times the
   pulse. Always EKR_OK for an open camera. */
EKR_API int EKRPulseGuideOn(int iCameraID, GuideD direction);
EKR_API int EKRPulseGuideOff(int iCameraID, GuideD direction);

/* Single exposures. */

/* Starts a single exposure of the EKR_EXPOSURE time and returns EKR_OK; the
   state becomes EKR_EXP_WORKING, or EKR_EXP_FAILED when it cannot start
   (e.g. before EKRInitCamera). EKR_ERROR_VIDEO_RUNNING while video runs;
   during an exposure nothing new starts. An unread earlier image is dropped
   (so are the frames left from a trigger capture). In a trigger camera
   mode the call returns once the camera is ready for a trigger, and
   answers EKR_ERROR_FAILED, no exposure running, when it does not become
   ready or a stop comes first (see "Blocking"); the exposure waits for a
   trigger from then on and ends with
   the first whole frame one brings: EKR_EXP_SUCCESS, its image read once
   by EKRGetDataAfterExp. bIsDark is not used. */
EKR_API int EKRStartExposure(int iCameraID, EKR_BOOL bIsDark);
/* Stops a single exposure (or any running capture, video too) and waits until
   its thread has ended. The state of an exposure stopped before its image
   arrived depends on the camera (read it with EKRGetExpStatus):
   - EKR854MC, EKR854MM and EKR855MC report EKR_EXP_SUCCESS: an exposure up
     to about 1.1 s (at full frame) first runs to its end, the stop waiting
     for it; a longer one ends within about 1.5 s of the stop and its
     shortened image is read out. EKR856MM reports EKR_EXP_SUCCESS for an
     exposure the library times (see EKR_EXPOSURE: at full width from about
     0.52 s at its sensor clock of 48 MHz, 1.04 s at 24 MHz, as with
     EKR_BANDWIDTH 1), which runs to its end first up to 1 s and above that
     ends within about 1.5 s of the stop with its shortened image; an
     exposure the sensor times runs to its end and then succeeds or fails
     (0.8 s at EKR_BANDWIDTH 1: 3 of 6 failed).
     EKR857MC lets an exposure up to about 11.2 s run to its end
     (EKR_EXP_SUCCESS) and fails a longer one.
   - The other cameras report EKR_EXP_FAILED; but during a long exposure a
     stop ends it and the camera sends the shortened image, which now and
     then still arrives whole: EKR_EXP_SUCCESS.
   In a trigger camera mode every camera reports EKR_EXP_FAILED for an
   exposure stopped before a trigger brought its frame (the stop takes up
   to about 1 s, see "Blocking"). EKR_OK for an open camera. */
EKR_API int EKRStopExposure(int iCameraID);
/* The exposure state. The call takes the control lock (see "Threads"), so
   it first waits until a call under that lock that another thread has
   under way returns: a control setter, a start, or above all EKRSetROIFormat
   or a control that stops capture and starts it again (see "Blocking" for
   how long; EKRSetROIFormat in a trigger camera mode up to about 1.2 s, on
   EKR801MM and EKR852MM Pro 1.35 s). It then answers at once, with the
   state that call left: EKR_EXP_WORKING while a single exposure (or a
   video) runs, in a trigger camera mode until a trigger brings its frame,
   then EKR_EXP_SUCCESS (image ready) or EKR_EXP_FAILED (also after a
   video); EKR_EXP_IDLE before any and once the image has been read. */
EKR_API int EKRGetExpStatus(int iCameraID, EKR_EXPOSURE_STATE* pExpStatus);
/* The image of the finished exposure, once: in state EKR_EXP_SUCCESS it is
   read into pBuffer (waiting up to 10 s for it; no wait for a next frame's
   head, unlike short-exposure video) and the state returns to
   EKR_EXP_IDLE; in any other state EKR_ERROR_NO_IMAGE at once. Buffer size as
   for EKRGetVideoData. */
EKR_API int EKRGetDataAfterExp(int iCameraID, unsigned char* pBuffer, long lBuffSize);
/* EKRGetDataAfterExp, then the GPS record as EKRGetVideoDataGPS fills it. */
EKR_API int EKRGetDataAfterExpGPS(int iCameraID, unsigned char* pBuffer, long lBuffSize, _EKR_GPS_DATA* pGPSData);

/* User ID, reference gains and offsets. */

/* The user ID from the camera's flash; EKR_ERROR_FAILED when it cannot be
   read or none was stored. */
EKR_API int EKRGetID(int iCameraID, _EKR_ID* pID);
/* Stores the user ID in the camera's flash (reads, erases and rewrites a flash
   sector); EKR_ERROR_FAILED when that fails. */
EKR_API int EKRSetID(int iCameraID, _EKR_ID ID);
/* The model's reference values: offsets at low, unity and high gain and the
   high gain; -1 where the model gives none. */
EKR_API int EKRGetGainOffset(int iCameraID, int* piOffsetLowGain, int* piOffsetUnityGain, int* piHighGain,
                             int* piOffsetHighGain);
/* The model's low, unity and high gains and the offset at high gain; -1 where
   the model gives none. */
EKR_API int EKRGetLMHGainOffset(int iCameraID, int* piLowGain, int* piUnityGain, int* piHighGain,
                                int* piOffsetHighGain);

/* Version text of the library, "1, 38, 0, 0"; needs no camera. */
EKR_API const char* EKRGetSDKVersion(void);

/* Camera modes, triggers and serial number. */

/* The modes the camera supports: EKR_CAM_MODE_FREE_RUN first, then the
   trigger modes its board reports, ended by EKR_CAM_MODE_LIST_END. A camera
   without bTriggerCapable lists free run only. Of the trigger cameras, the
   807, 824, 843 and 853 cameras, EKR801MM, EKR801MM Pro, EKR814MC Pro,
   EKR830MC Pro, EKR833MM, EKR839MM Pro and EKR841MM Pro list all seven
   modes; the 823, 832, 838 and 847 cameras and EKR852MM Pro list the edge
   modes only (1 to 3), and EKRSetCameraMode refuses the level modes there
   with EKR_ERROR_BAD_MODE. */
EKR_API int EKRGetCameraSupportMode(int iCameraID, _EKR_SUPPORTED_MODE* pModes);
/* The current camera mode. A camera runs free (EKR_CAM_MODE_FREE_RUN) from
   EKROpenCamera on, whatever mode it was closed in. */
EKR_API int EKRGetCameraMode(int iCameraID, CAM_MODE* pMode);
/* Sets the camera mode. EKR_ERROR_CAPTURE_RUNNING while any capture runs
   (checked first), EKR_ERROR_BAD_MODE for a mode outside 0..6 or not
   supported. */
EKR_API int EKRSetCameraMode(int iCameraID, CAM_MODE mode);
/* The soft trigger signal: raised for EKR_TRUE, lowered for any other value;
   EKR_ERROR_FAILED when the camera does not take the request. In a soft
   trigger camera mode a trigger capture takes the trigger once the call
   that started it, or started it again, has returned (EKRStartVideoCapture,
   EKRStartExposure, EKRSetROIFormat during it, a control that restarts
   it): a trigger sent from then on brings its frame (see "Blocking"). This
   call is a control call: sent while such a call is under way, it waits
   for that call and is taken. A trigger sent while no trigger capture
   runs brings no frame, not even to a capture started after it. */
EKR_API int EKRSendSoftTrigger(int iCameraID, EKR_BOOL bStart);
/* The camera's serial number; EKR_ERROR_FAILED when it cannot be read or is
   all zero. */
EKR_API int EKRGetSerialNumber(int iCameraID, _EKR_ID* pSN);
/* Configures trigger output A or B (else EKR_ERROR_FAILED): active high for
   any non-zero bPinHigh, delay and duration in the camera's FPGA units; a
   duration of 0 or less switches the output off. The values are kept. */
EKR_API int EKRSetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL bPinHigh, long lDelay,
                                      long lDuration);
/* The values last set for trigger output A or B (else EKR_ERROR_FAILED);
   nothing is read from the camera. */
EKR_API int EKRGetTriggerOutputIOConf(int iCameraID, Trig_Output_Pin pin, EKR_BOOL* pbPinHigh, long* plDelay,
                                      long* plDuration);

/* GPS and debug log. */

/* Time and position of the GPS start and end lines, read from the camera.
   EKR_ERROR_GPS_UNSUPPORTED without a GPS unit, EKR_ERROR_GPS_VERSION for a
   unit older than version 1, EKR_ERROR_GPS_REGISTER when a read fails,
   EKR_ERROR_GPS_BAD_DATA for invalid data. */
EKR_API int EKRGPSGetData(int iCameraID, _EKR_GPS_DATA* pStartLine, _EKR_GPS_DATA* pEndLine);
/* Switches the library's debug log on (EKR_TRUE) or off (any other value) for
   the whole process, and records the choice for this camera. */
EKR_API int EKREnableDebugLog(int iCameraID, EKR_BOOL bEnable);
/* The debug-log choice recorded for this camera (by EKREnableDebugLog or in
   its saved settings). */
EKR_API int EKRGetDebugLogIsEnabled(int iCameraID, EKR_BOOL* pbEnabled);
/* The log file's path; writes 256 bytes to pcPath. */
EKR_API int EKRGetDebugLogPath(int iCameraID, char* pcPath);

#ifdef __cplusplus
}
#endif

#endif /* EKRCAMERA2_H */
